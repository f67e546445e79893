#include "object.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "platform/sim/call_script.h"

namespace winsim::kmdf::detail {
namespace {

std::unordered_set<const Object*>& live_objects() {
  static auto* objects = new std::unordered_set<const Object*>;
  return *objects;
}

}  // namespace

void framework_violation(const std::string& what) {
  std::fprintf(stderr, "framework violation: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

NTSTATUS scripted_status(std::string_view operation, const void* target) {
  const auto script = winsim::detail::OnCall(operation, winsim::TargetOf(target));
  return script.failed() ? static_cast<NTSTATUS>(script.error) : STATUS_SUCCESS;
}

std::mutex& framework_mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

Object::Object(ObjectType type) : type_(type) {}

Object::~Object() = default;

NTSTATUS Object::attach(const WDF_OBJECT_ATTRIBUTES* attributes, Object* default_parent) {
  if (attributes != nullptr && attributes->Size != sizeof(WDF_OBJECT_ATTRIBUTES)) {
    return STATUS_INVALID_PARAMETER;
  }
  Object* parent = default_parent;
  if (attributes != nullptr && attributes->ParentObject != nullptr) {
    std::lock_guard lock(framework_mutex());
    auto* named = static_cast<Object*>(attributes->ParentObject);
    if (!live_objects().contains(named) || named->deleting()) return STATUS_INVALID_PARAMETER;
    parent = named;
  }
  if (attributes != nullptr) {
    execution_level_ = attributes->ExecutionLevel;
    void* unused = nullptr;
    if (const NTSTATUS status = add_context(*attributes, &unused); !NT_SUCCESS(status)) return status;
  }
  std::lock_guard lock(framework_mutex());
  if (parent != nullptr) {
    parent_ = parent;
    parent->reference();
    parent->children_.push_back(this);
  }
  live_objects().insert(this);
  return STATUS_SUCCESS;
}

NTSTATUS Object::add_context(const WDF_OBJECT_ATTRIBUTES& attributes, void** context) {
  if (attributes.Size != sizeof(WDF_OBJECT_ATTRIBUTES)) return STATUS_INVALID_PARAMETER;
  Context added;
  added.cleanup = attributes.EvtCleanupCallback;
  added.destroy = attributes.EvtDestroyCallback;
  if (attributes.ContextTypeInfo != nullptr) {
    const auto* type = attributes.ContextTypeInfo->UniqueType != nullptr
                           ? attributes.ContextTypeInfo->UniqueType
                           : attributes.ContextTypeInfo;
    added.type = type;
    // Contexts start zeroed, as the framework's do.
    added.storage = make_zeroed_block(std::max(type->ContextSize, attributes.ContextSizeOverride));
  } else if (attributes.ContextSizeOverride != 0) {
    return STATUS_INVALID_PARAMETER;
  }
  std::lock_guard lock(framework_mutex());
  if (added.type != nullptr) {
    for (const auto& existing : contexts_) {
      if (existing.type == added.type) return STATUS_OBJECT_NAME_EXISTS;
    }
  }
  *context = added.storage.get();
  contexts_.push_back(std::move(added));
  return STATUS_SUCCESS;
}

bool Object::passive_execution() const {
  // The chain is fixed once an object is live.
  for (const Object* object = this; object != nullptr; object = object->parent_) {
    if (object->execution_level_ == WdfExecutionLevelPassive) return true;
    if (object->execution_level_ == WdfExecutionLevelDispatch) return false;
  }
  return false;
}

void* Object::context(PCWDF_OBJECT_CONTEXT_TYPE_INFO type) {
  std::lock_guard lock(framework_mutex());
  for (const auto& existing : contexts_) {
    if (existing.type == type) return existing.storage.get();
  }
  return nullptr;
}

void Object::delete_tree() {
  std::vector<Object*> cleaned;
  clean_up(cleaned);
  // Every cleanup callback of the tree has run; now the creation references go, children first, so
  // that destroy callbacks (when nothing else holds a reference) also come children before parents.
  for (Object* object : cleaned) {
    {
      std::lock_guard lock(framework_mutex());
      if (object->parent_ != nullptr) std::erase(object->parent_->children_, object);
    }
    object->dereference();
  }
}

void Object::clean_up(std::vector<Object*>& cleaned) {
  std::vector<Object*> children;
  {
    std::lock_guard lock(framework_mutex());
    if (deleting_.exchange(true)) return;
    children = children_;
  }
  // The newest child first, so that what was made later from what was made earlier goes first.
  for (auto child = children.rbegin(); child != children.rend(); ++child) (*child)->clean_up(cleaned);
  on_delete();
  std::vector<PFN_WDF_OBJECT_CONTEXT_CLEANUP> cleanups;
  {
    std::lock_guard lock(framework_mutex());
    for (const auto& existing : contexts_) {
      if (existing.cleanup != nullptr) cleanups.push_back(existing.cleanup);
    }
  }
  for (auto cleanup : cleanups) cleanup(this);
  cleaned.push_back(this);
}

void Object::dereference() {
  const long left = references_.fetch_sub(1) - 1;
  if (left > 0) return;
  if (left < 0) framework_violation("an object was dereferenced more often than referenced");
  if (!deleting_.load()) {
    framework_violation("an object's last reference was released before it was deleted");
  }
  for (const auto& existing : contexts_) {
    if (existing.destroy != nullptr) existing.destroy(this);
  }
  Object* parent = nullptr;
  {
    std::lock_guard lock(framework_mutex());
    live_objects().erase(this);
    parent = parent_;
  }
  delete this;
  if (parent != nullptr) parent->dereference();
}

Object* object_of(WDFOBJECT handle, const char* call) {
  std::lock_guard lock(framework_mutex());
  auto* object = static_cast<Object*>(handle);
  if (handle == nullptr || !live_objects().contains(object)) {
    framework_violation(std::string(call) + " was given a handle that is no live framework object");
  }
  return object;
}

}  // namespace winsim::kmdf::detail
