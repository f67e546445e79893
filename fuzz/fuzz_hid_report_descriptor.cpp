// The virtual HID role's report descriptor walk on arbitrary bytes: it must stay inside the descriptor
// (ASan), and what it returns must be consistent: nothing on failure, only report ID 0 without Report
// ID items, no entry shorter than the report ID byte with them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 0x10000) return 0;
  // An exact-size copy, so that reading one byte past the end is caught.
  std::vector<UCHAR> descriptor(data, data + size);
  std::vector<QUORV_HID_REPORT_SIZES> sizes(kHidReportIdCount);
  BOOLEAN ids_used = FALSE;
  const NTSTATUS status = QuorvHidParseReportDescriptor(descriptor.empty() ? nullptr : descriptor.data(),
                                                        static_cast<ULONG>(size), sizes.data(), &ids_used);
  for (ULONG id = 0; id < kHidReportIdCount; ++id) {
    for (ULONG entry : {sizes[id].Input, sizes[id].Output, sizes[id].Feature}) {
      if (entry == 0) continue;
      if (!NT_SUCCESS(status)) __builtin_trap();
      if (!ids_used && id != 0) __builtin_trap();
      if (ids_used && entry < 2) __builtin_trap();
    }
  }
  return 0;
}
