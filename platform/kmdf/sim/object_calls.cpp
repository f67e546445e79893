// The object calls every framework object answers.

#include "object.h"

using winsim::kmdf::detail::object_of;

PVOID WdfObjectGetTypedContextWorker(WDFOBJECT Handle, PCWDF_OBJECT_CONTEXT_TYPE_INFO TypeInfo) {
  return object_of(Handle, "WdfObjectGetTypedContext")->context(TypeInfo);
}

NTSTATUS WdfObjectAllocateContext(WDFOBJECT Handle, PWDF_OBJECT_ATTRIBUTES ContextAttributes,
                                  PVOID* Context) {
  auto* object = object_of(Handle, "WdfObjectAllocateContext");
  if (ContextAttributes == nullptr || Context == nullptr || ContextAttributes->ContextTypeInfo == nullptr ||
      ContextAttributes->ParentObject != nullptr) {
    return STATUS_INVALID_PARAMETER;
  }
  if (object->deleting()) return STATUS_DELETE_PENDING;
  return object->add_context(*ContextAttributes, Context);
}

VOID WdfObjectReferenceActual(WDFOBJECT Handle, PVOID, LONG, PCCH) {
  object_of(Handle, "WdfObjectReference")->reference();
}

VOID WdfObjectDereferenceActual(WDFOBJECT Handle, PVOID, LONG, PCCH) {
  object_of(Handle, "WdfObjectDereference")->dereference();
}

VOID WdfObjectDelete(WDFOBJECT Object) {
  auto* object = object_of(Object, "WdfObjectDelete");
  if (!object->driver_may_delete()) {
    winsim::kmdf::detail::framework_violation("WdfObjectDelete on an object the framework deletes itself");
  }
  object->delete_tree();
}
