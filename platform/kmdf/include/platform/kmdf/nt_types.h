#pragma once

// Kernel base types, source annotations, GUIDs, counted strings, memory and interlocked helpers of the
// kernel run-time library. Included through platform/ntddk.h only. The integer types are Windows'
// (platform/win32/types.h), so structure sizes and offsets are those of a Windows x64 driver.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/guiddef.h"
#include "platform/win32/io_control_codes.h"
#include "platform/win32/types.h"

using VOID = void;
using PVOID = void*;
using CHAR = char;
using PCHAR = char*;
using PCCH = const char*;
using UCHAR = std::uint8_t;
using PUCHAR = UCHAR*;
using BOOLEAN = UCHAR;
using PBOOLEAN = BOOLEAN*;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using PUSHORT = USHORT*;
using PULONG = ULONG*;
using PLONG = LONG*;
using LONGLONG = std::int64_t;
using PLONGLONG = LONGLONG*;
using ULONGLONG = std::uint64_t;
using ULONG64 = std::uint64_t;
using LONG64 = std::int64_t;
using LONG_PTR = std::intptr_t;
using PULONG_PTR = ULONG_PTR*;
using PSIZE_T = SIZE_T*;
using PWCH = WCHAR*;
using PCWCH = const WCHAR*;
using PWCHAR = WCHAR*;
using CCHAR = char;

#define NTAPI
#define EXTERN_C extern "C"

// Source annotations: the stand-in's compiler does not check them.
#define _In_
#define _In_opt_
#define _Out_
#define _Out_opt_
#define _Inout_
#define _Inout_opt_
#define _In_reads_bytes_(size)
#define _In_reads_bytes_opt_(size)
#define _Out_writes_bytes_(size)
#define _Out_writes_bytes_opt_(size)
#define _Out_writes_bytes_to_(size, count)
#define _Outptr_
#define _Outptr_opt_
#define _Outptr_result_bytebuffer_(size)
#define _Must_inspect_result_
#define _Use_decl_annotations_
#define _Function_class_(name)
#define _IRQL_requires_(irql)
#define _IRQL_requires_max_(irql)
#define _IRQL_requires_same_
#define _Requires_lock_held_(lock)
#define _Requires_lock_not_held_(lock)
#define _Acquires_lock_(lock)
#define _Releases_lock_(lock)
#define _When_(condition, annotation)
#define UNREFERENCED_PARAMETER(P) static_cast<void>(P)
#define PAGED_CODE()

// Interrupt request levels (platform/kmdf/irql.h); the values are the kernel's.
#define PASSIVE_LEVEL 0
#define APC_LEVEL 1
#define DISPATCH_LEVEL 2

enum POOL_TYPE {
  NonPagedPool = 0,
  PagedPool = 1,
  NonPagedPoolNx = 512,
};

using LPGUID = GUID*;
using LPCGUID = const GUID*;

// The structure of the given type that has `field` at `address`.
#define CONTAINING_RECORD(address, type, field) \
  (reinterpret_cast<type*>(reinterpret_cast<PCHAR>(address) - offsetof(type, field)))

// A counted UTF-16 string; Length and MaximumLength are in bytes, and Buffer needs no terminator.
struct UNICODE_STRING {
  USHORT Length;
  USHORT MaximumLength;
  PWCH Buffer;
};
using PUNICODE_STRING = UNICODE_STRING*;
using PCUNICODE_STRING = const UNICODE_STRING*;
static_assert(sizeof(UNICODE_STRING) == 16 && offsetof(UNICODE_STRING, Buffer) == 8);

#define DECLARE_CONST_UNICODE_STRING(_var, _string)                              \
  const WCHAR _var##_buffer[] = _string;                                         \
  const UNICODE_STRING _var = {sizeof(_string) - sizeof(WCHAR), sizeof(_string), \
                               const_cast<PWCH>(_var##_buffer)}

#define DECLARE_UNICODE_STRING_SIZE(_var, _size) \
  WCHAR _var##_buffer[_size];                    \
  UNICODE_STRING _var = {0, (_size) * sizeof(WCHAR), _var##_buffer}

// Points the string at a terminated text without copying it; a null source gives the empty string.
VOID RtlInitUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString);
// Compares by code unit; with CaseInSensitive, after upper-casing both.
LONG RtlCompareUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2, BOOLEAN CaseInSensitive);
BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2, BOOLEAN CaseInSensitive);
// Copies as much of the source as the destination's MaximumLength holds.
VOID RtlCopyUnicodeString(PUNICODE_STRING DestinationString, PCUNICODE_STRING SourceString);
// The number of leading bytes that are equal.
SIZE_T RtlCompareMemory(const VOID* Source1, const VOID* Source2, SIZE_T Length);

#define RtlCopyMemory(Destination, Source, Length) std::memcpy((Destination), (Source), (Length))
#define RtlMoveMemory(Destination, Source, Length) std::memmove((Destination), (Source), (Length))
#define RtlFillMemory(Destination, Length, Fill) std::memset((Destination), (Fill), (Length))
#define RtlZeroMemory(Destination, Length) std::memset((Destination), 0, (Length))
#define RtlEqualMemory(Destination, Source, Length) (!std::memcmp((Destination), (Source), (Length)))

// Full barriers, as on x64.
inline LONG InterlockedIncrement(LONG volatile* Addend) {
  return __atomic_add_fetch(Addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* Addend) {
  return __atomic_sub_fetch(Addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchange(LONG volatile* Target, LONG Value) {
  return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* Addend, LONG Value) {
  return __atomic_fetch_add(Addend, Value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comparand) {
  __atomic_compare_exchange_n(Destination, &Comparand, Exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return Comparand;
}
inline LONG64 InterlockedIncrement64(LONG64 volatile* Addend) {
  return __atomic_add_fetch(Addend, 1, __ATOMIC_SEQ_CST);
}
