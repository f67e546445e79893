// Collections hold a reference on every object in them, so an object stays valid while listed.

#include <algorithm>
#include <vector>

#include "driver.h"

namespace winsim::kmdf::detail {
namespace {

class Collection final : public Object {
 public:
  Collection() : Object(ObjectType::Collection) {}
  // Under framework_mutex().
  std::vector<Object*> items;

 protected:
  void on_delete() override {
    std::vector<Object*> held;
    {
      std::lock_guard lock(framework_mutex());
      held.swap(items);
    }
    for (Object* item : held) item->dereference();
  }
};

Collection* collection_of(WDFCOLLECTION handle, const char* call) {
  return as<Collection>(handle, ObjectType::Collection, call);
}

}  // namespace
}  // namespace winsim::kmdf::detail

using winsim::kmdf::detail::collection_of;
using winsim::kmdf::detail::framework_mutex;
using winsim::kmdf::detail::Object;

NTSTATUS WdfCollectionCreate(PWDF_OBJECT_ATTRIBUTES CollectionAttributes, WDFCOLLECTION* Collection) {
  return winsim::kmdf::detail::create_handle<winsim::kmdf::detail::Collection>(
      "WdfCollectionCreate", CollectionAttributes, winsim::kmdf::detail::Driver::current(), Collection);
}

ULONG WdfCollectionGetCount(WDFCOLLECTION Collection) {
  auto* collection = collection_of(Collection, "WdfCollectionGetCount");
  std::lock_guard lock(framework_mutex());
  return static_cast<ULONG>(collection->items.size());
}

NTSTATUS WdfCollectionAdd(WDFCOLLECTION Collection, WDFOBJECT Object) {
  auto* collection = collection_of(Collection, "WdfCollectionAdd");
  auto* object = winsim::kmdf::detail::object_of(Object, "WdfCollectionAdd");
  if (const NTSTATUS scripted = winsim::kmdf::detail::scripted_status("WdfCollectionAdd", collection);
      !NT_SUCCESS(scripted)) {
    return scripted;
  }
  object->reference();
  std::lock_guard lock(framework_mutex());
  collection->items.push_back(object);
  return STATUS_SUCCESS;
}

VOID WdfCollectionRemove(WDFCOLLECTION Collection, WDFOBJECT Item) {
  auto* collection = collection_of(Collection, "WdfCollectionRemove");
  Object* removed = nullptr;
  {
    std::lock_guard lock(framework_mutex());
    const auto found =
        std::find(collection->items.begin(), collection->items.end(), static_cast<Object*>(Item));
    if (found == collection->items.end()) {
      winsim::kmdf::detail::framework_violation(
          "WdfCollectionRemove of an object that is not in the collection");
    }
    removed = *found;
    collection->items.erase(found);
  }
  removed->dereference();
}

VOID WdfCollectionRemoveItem(WDFCOLLECTION Collection, ULONG Index) {
  auto* collection = collection_of(Collection, "WdfCollectionRemoveItem");
  Object* removed = nullptr;
  {
    std::lock_guard lock(framework_mutex());
    if (Index >= collection->items.size()) {
      winsim::kmdf::detail::framework_violation("WdfCollectionRemoveItem past the end of the collection");
    }
    removed = collection->items[Index];
    collection->items.erase(collection->items.begin() + Index);
  }
  removed->dereference();
}

WDFOBJECT WdfCollectionGetItem(WDFCOLLECTION Collection, ULONG Index) {
  auto* collection = collection_of(Collection, "WdfCollectionGetItem");
  std::lock_guard lock(framework_mutex());
  return Index < collection->items.size() ? collection->items[Index] : nullptr;
}

WDFOBJECT WdfCollectionGetFirstItem(WDFCOLLECTION Collection) {
  return WdfCollectionGetItem(Collection, 0);
}

WDFOBJECT WdfCollectionGetLastItem(WDFCOLLECTION Collection) {
  const ULONG count = WdfCollectionGetCount(Collection);
  return count == 0 ? nullptr : WdfCollectionGetItem(Collection, count - 1);
}
