// General framework objects: a driver's own state with the framework's lifetime rules.

#include "driver.h"

namespace winsim::kmdf::detail {
namespace {

class GenericObject final : public Object {
 public:
  GenericObject() : Object(ObjectType::Generic) {}
};

}  // namespace
}  // namespace winsim::kmdf::detail

NTSTATUS WdfObjectCreate(PWDF_OBJECT_ATTRIBUTES Attributes, WDFOBJECT* Object) {
  return winsim::kmdf::detail::create_handle<winsim::kmdf::detail::GenericObject>(
      "WdfObjectCreate", Attributes, winsim::kmdf::detail::Driver::current(), Object);
}
