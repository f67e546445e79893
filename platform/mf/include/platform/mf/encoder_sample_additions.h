#pragma once

// What an encoder's output samples carry that mingw-w64's headers lack: the long-term reference
// information. Declared by us on both sides; included through platform/mf.h only.

#include "platform/com.h"

// UINT32: the slot the frame was stored in (bits 0-15, 0xFFFF for none) and the slots it was predicted
// from (a bitmap from bit 16).
inline constexpr GUID MFSampleExtension_LongTermReferenceFrameInfo =
    quorv_com_detail::parse_guid("9154733f-e1bd-41bf-81d3-fcd918f71332");
