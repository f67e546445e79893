#pragma once

// The work behind DllGetClassObject, with the arguments as the pointers they are at the export: a caller
// across the DLL boundary can pass null for any of them, which a C++ reference cannot express.

#include <platform/com.h>

namespace quorv::vcam {

HRESULT get_class_object(const CLSID* clsid, const IID* iid, void** object) noexcept;

}  // namespace quorv::vcam
