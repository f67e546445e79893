#include "platform/sim/call_script.h"

#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "platform/sim/world.h"

namespace winsim {
namespace {

struct Script {
  detail::ScriptedOutcome outcome;
  unsigned calls_left;  // matching calls until this one fires, itself included
};

using ScriptKey = std::pair<std::string, std::uintptr_t>;

struct Registry {
  std::mutex mutex;
  std::map<ScriptKey, std::deque<Script>, std::less<>> scripts;
  bool recording = false;
  std::vector<RecordedCall> calls;
};

// Never destroyed: stand-in calls made while static objects are torn down at exit still come here.
Registry& registry() {
  static auto* instance = new Registry;
  return *instance;
}

void add(std::string_view operation, CallMatch match, detail::ScriptedOutcome outcome) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.scripts[ScriptKey(std::string(operation), match.target)].push_back(
      Script{outcome, match.nth == 0 ? 1 : match.nth});
}

// Counts the call against the front script of one queue; returns its outcome when it fires.
bool fire(Registry& r, std::string_view operation, std::uintptr_t target, detail::ScriptedOutcome& outcome) {
  const auto found = r.scripts.find(ScriptKey(std::string(operation), target));
  if (found == r.scripts.end()) return false;
  Script& front = found->second.front();
  if (--front.calls_left != 0) return false;
  outcome = front.outcome;
  found->second.pop_front();
  if (found->second.empty()) r.scripts.erase(found);
  return true;
}

}  // namespace

void FailCall(std::string_view operation, std::uint32_t code, CallMatch match) {
  add(operation, match, detail::ScriptedOutcome{.error = code});
}

void LimitCall(std::string_view operation, std::uint64_t limit, CallMatch match) {
  add(operation, match, detail::ScriptedOutcome{.limit = limit});
}

void SucceedWithoutObject(std::string_view operation, CallMatch match) {
  add(operation, match, detail::ScriptedOutcome{.without_object = true});
}

void ClearCallScripts() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.scripts.clear();
}

void StartRecordingCalls() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.calls.clear();
  r.recording = true;
}

void StopRecordingCalls() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.recording = false;
}

std::vector<RecordedCall> RecordedCalls(std::string_view operation) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (operation.empty()) return r.calls;
  std::vector<RecordedCall> matching;
  for (const RecordedCall& call : r.calls) {
    if (call.operation == operation) matching.push_back(call);
  }
  return matching;
}

namespace detail {

ScriptedOutcome OnCall(std::string_view operation, std::uintptr_t target, std::string_view call_detail) {
  // The world's failing calls become scripts when it is loaded; loading it here, before the first call of
  // any area is counted, lets a world make any operation fail, not only those that read the world.
  static_cast<void>(CurrentWorld());
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (r.recording) r.calls.push_back(RecordedCall{std::string(operation), target, std::string(call_detail)});
  ScriptedOutcome outcome;
  if (r.scripts.empty()) return outcome;
  // A script aimed at this very object comes before one for any object; both count the call.
  const bool targeted = target != kAnyTarget && fire(r, operation, target, outcome);
  ScriptedOutcome general;
  const bool any = fire(r, operation, kAnyTarget, general);
  if (!targeted && any) outcome = general;
  return outcome;
}

}  // namespace detail
}  // namespace winsim
