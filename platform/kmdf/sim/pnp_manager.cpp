// Plug and Play: the thread that processes bus relations, and the function drivers it binds to the
// children it starts.

#include "pnp_manager.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "child_list.h"
#include "device.h"
#include "platform/sim/kmdf_control.h"
#include "unicode_text.h"

namespace winsim::kmdf::detail {
namespace {

class RelationsWorker {
 public:
  static RelationsWorker& instance() {
    // Never destroyed: its thread waits for work until the process ends.
    static auto* worker = new RelationsWorker;
    return *worker;
  }

  void post(ChildList* list) {
    {
      std::lock_guard lock(mutex_);
      for (ChildList* queued : queue_) {
        if (queued == list) return;
      }
      list->reference();
      queue_.push_back(list);
    }
    changed_.notify_all();
  }

  // While held, what is queued stays queued: idle then means no pass is under way.
  void wait_idle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return (queue_.empty() || holds_ > 0) && !busy_; });
  }

  void hold() {
    std::unique_lock lock(mutex_);
    ++holds_;
    changed_.wait(lock, [this] { return !busy_; });
  }

  void release() {
    {
      std::lock_guard lock(mutex_);
      if (holds_ == 0) framework_violation("ReleasePlugAndPlay without HoldPlugAndPlay");
      --holds_;
    }
    changed_.notify_all();
  }

 private:
  RelationsWorker() : thread_([this] { run(); }) { thread_.detach(); }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !queue_.empty() && holds_ == 0; });
      ChildList* list = queue_.front();
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      list->process_relations();
      list->dereference();
      lock.lock();
      busy_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ChildList*> queue_;
  bool busy_ = false;
  int holds_ = 0;
  std::thread thread_;
};

struct FunctionDriver {
  std::u16string id;
  std::function<void(WDFDEVICE)> started;
  std::function<void(WDFDEVICE)> removing;
};

// Which function driver drives which started child. Binding calls are made under binding_mutex, so a
// driver never hears of a device's removal before its start.
struct Bindings {
  std::recursive_mutex binding_mutex;
  std::vector<std::shared_ptr<FunctionDriver>> drivers;
  std::vector<Device*> started;
  std::map<Device*, std::shared_ptr<FunctionDriver>> bound;
};

Bindings& bindings() {
  static auto* instance = new Bindings;
  return *instance;
}

// The registered driver for the child's best-ranked ID: hardware IDs in order, then compatible IDs.
std::shared_ptr<FunctionDriver> match(const Device& pdo) {
  const auto& settings = pdo.settings();
  std::vector<std::u16string> ids = settings.hardware_ids;
  ids.insert(ids.end(), settings.pdo.compatible_ids.begin(), settings.pdo.compatible_ids.end());
  for (const auto& id : ids) {
    for (const auto& driver : bindings().drivers) {
      if (equal_ignoring_case(driver->id, id)) return driver;
    }
  }
  return nullptr;
}

void bind(Device* pdo) {
  auto& all = bindings();
  if (all.bound.contains(pdo)) return;
  auto driver = match(*pdo);
  if (driver == nullptr) return;
  all.bound[pdo] = driver;
  if (driver->started) driver->started(pdo->handle<WDFDEVICE>());
}

}  // namespace

void relations_changed(ChildList* list) {
  RelationsWorker::instance().post(list);
}

void child_started(Device* pdo) {
  auto& all = bindings();
  std::lock_guard lock(all.binding_mutex);
  all.started.push_back(pdo);
  bind(pdo);
}

void child_removing(Device* pdo) {
  auto& all = bindings();
  std::lock_guard lock(all.binding_mutex);
  std::erase(all.started, pdo);
  const auto bound = all.bound.find(pdo);
  if (bound == all.bound.end()) return;
  const auto driver = bound->second;
  all.bound.erase(bound);
  if (driver->removing) driver->removing(pdo->handle<WDFDEVICE>());
}

}  // namespace winsim::kmdf::detail

namespace winsim::kmdf {

void WaitForPlugAndPlay() {
  detail::RelationsWorker::instance().wait_idle();
}

void HoldPlugAndPlay() {
  detail::RelationsWorker::instance().hold();
}

void ReleasePlugAndPlay() {
  detail::RelationsWorker::instance().release();
}

void RegisterFunctionDriver(std::u16string_view id, std::function<void(WDFDEVICE)> started,
                            std::function<void(WDFDEVICE)> removing) {
  auto& all = detail::bindings();
  std::lock_guard lock(all.binding_mutex);
  all.drivers.push_back(std::make_shared<detail::FunctionDriver>(
      detail::FunctionDriver{std::u16string(id), std::move(started), std::move(removing)}));
  // Children already started that nothing drives yet are bound now, as installing a driver does.
  for (detail::Device* pdo : std::vector<detail::Device*>(all.started)) detail::bind(pdo);
}

void UnregisterFunctionDriver(std::u16string_view id) {
  auto& all = detail::bindings();
  std::lock_guard lock(all.binding_mutex);
  std::erase_if(all.drivers, [id](const auto& driver) { return driver->id == id; });
  std::erase_if(all.bound, [id](const auto& entry) { return entry.second->id == id; });
}

}  // namespace winsim::kmdf
