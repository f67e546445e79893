#pragma once

// The framework objects behind every WDF handle. A handle is the address of its Object; a handle that
// names no live object, or one of another type, is a framework violation that ends the process, as the
// framework's bug check would end Windows.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kmdf.h"
#include "zeroed_block.h"

namespace winsim::kmdf::detail {

enum class ObjectType {
  Driver,
  Device,
  Queue,
  Request,
  FileObject,
  Memory,
  SpinLock,
  WaitLock,
  Collection,
  ChildList,
  Generic
};

[[noreturn]] void framework_violation(const std::string& what);

// Every scriptable framework call asks this first (platform/sim/call_script.h): STATUS_SUCCESS, or the
// status a test made the call fail with.
NTSTATUS scripted_status(std::string_view operation, const void* target);

// Guards the object tree and every request's and queue's I/O state. Never held while a driver callback
// runs.
std::mutex& framework_mutex();

class Object {
 public:
  explicit Object(ObjectType type);
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  ObjectType type() const { return type_; }
  Object* parent() const { return parent_; }
  bool deleting() const { return deleting_.load(); }

  // Finishes creation: the parent (from the attributes, else `default_parent`), the first context and
  // the callbacks; the object is then live and its handle usable. STATUS_INVALID_PARAMETER for attributes
  // of the wrong size or a parent that is no live object.
  NTSTATUS attach(const WDF_OBJECT_ATTRIBUTES* attributes, Object* default_parent);
  NTSTATUS add_context(const WDF_OBJECT_ATTRIBUTES& attributes, void** context);
  void* context(PCWDF_OBJECT_CONTEXT_TYPE_INFO type);

  void reference() { references_.fetch_add(1); }
  void dereference();
  // Cleans the object and its descendants up (children first) and drops the reference creation made.
  void delete_tree();

  // The object's callbacks run at PASSIVE_LEVEL: its attributes, or its nearest ancestor's that set one,
  // asked for WdfExecutionLevelPassive. Without any, the framework's default is DISPATCH_LEVEL.
  bool passive_execution() const;

  // Objects the framework made for its own purposes are deleted by the framework alone.
  virtual bool driver_may_delete() const { return true; }

  template <class Handle>
  Handle handle() {
    return reinterpret_cast<Handle>(this);
  }

 protected:
  // What the type itself tears down before the driver's cleanup callbacks run.
  virtual void on_delete() {}

 private:
  // Runs the cleanup of the object's subtree, children first, listing every object it cleaned.
  void clean_up(std::vector<Object*>& cleaned);

  struct Context {
    PCWDF_OBJECT_CONTEXT_TYPE_INFO type = nullptr;
    ZeroedBlock storage;
    PFN_WDF_OBJECT_CONTEXT_CLEANUP cleanup = nullptr;
    PFN_WDF_OBJECT_CONTEXT_DESTROY destroy = nullptr;
  };

  ObjectType type_;
  WDF_EXECUTION_LEVEL execution_level_ = WdfExecutionLevelInheritFromParent;
  Object* parent_ = nullptr;
  std::vector<Object*> children_;  // under framework_mutex()
  std::vector<Context> contexts_;  // under framework_mutex()
  std::atomic<long> references_{1};
  std::atomic<bool> deleting_{false};
};

// The live object behind a handle, checked against the type the call takes.
Object* object_of(WDFOBJECT handle, const char* call);
template <class T>
T* as(WDFOBJECT handle, ObjectType type, const char* call) {
  Object* object = object_of(handle, call);
  if (object->type() != type) framework_violation(std::string(call) + " was given a handle of another type");
  return static_cast<T*>(object);
}

// Makes an object of type T and attaches it; null with the status when attaching failed.
template <class T, class... Args>
T* create_object(const WDF_OBJECT_ATTRIBUTES* attributes, Object* default_parent, NTSTATUS& status,
                 Args&&... args) {
  auto* object = new T(std::forward<Args>(args)...);
  status = object->attach(attributes, default_parent);
  if (!NT_SUCCESS(status)) {
    delete object;
    return nullptr;
  }
  return object;
}

// The common shape of a creation call: the handle cleared, a scripted failure, then the object attached.
template <class T, class Handle, class... Args>
NTSTATUS create_handle(std::string_view call, const WDF_OBJECT_ATTRIBUTES* attributes, Object* default_parent,
                       Handle* handle, Args&&... args) {
  if (handle == nullptr) return STATUS_INVALID_PARAMETER;
  *handle = nullptr;
  if (const NTSTATUS scripted = scripted_status(call, default_parent); !NT_SUCCESS(scripted)) return scripted;
  NTSTATUS status = STATUS_SUCCESS;
  auto* created = create_object<T>(attributes, default_parent, status, std::forward<Args>(args)...);
  if (created == nullptr) return status;
  *handle = created->template handle<Handle>();
  return STATUS_SUCCESS;
}

}  // namespace winsim::kmdf::detail
