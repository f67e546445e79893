#pragma once

// The stand-in's Plug and Play manager: it processes bus relations on a thread of its own, as Windows
// does, and tells the function drivers registered for a child's IDs when its device starts and before it
// goes (platform/sim/kmdf_control.h).

namespace winsim::kmdf::detail {

class ChildList;
class Device;

// The list's bus relations changed; they are processed soon, on Plug and Play's thread.
void relations_changed(ChildList* list);
// A child's device was created and started, or is about to be removed.
void child_started(Device* pdo);
void child_removing(Device* pdo);

}  // namespace winsim::kmdf::detail
