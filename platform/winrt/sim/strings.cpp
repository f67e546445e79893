// HSTRING of the stand-in: a made string owns a copy of its text with a terminating NUL; a reference
// string is a small record placed in the caller's HSTRING_HEADER that points at the caller's buffer.

#include <cstring>
#include <new>

#include "platform/sim/call_script.h"
#include "platform/sim/scripted_hresult.h"
#include "platform/winrt.h"
#include "runtime_string.h"

namespace {

struct StringRecord {
  const WCHAR* text;
  UINT32 length;
  bool reference;
};
static_assert(sizeof(StringRecord) <= sizeof(HSTRING_HEADER) && alignof(StringRecord) <= alignof(void*));

HSTRING__* handle_of(StringRecord* record) {
  return reinterpret_cast<HSTRING__*>(record);
}

const StringRecord* record_of(HSTRING string) {
  return reinterpret_cast<const StringRecord*>(string);
}

}  // namespace

HRESULT WindowsCreateString(PCNZWCH sourceString, UINT32 length, HSTRING* string) {
  if (string == nullptr) return E_INVALIDARG;
  *string = nullptr;
  if (const HRESULT hr = winsim::detail::ScriptedHResult("WindowsCreateString", winsim::kAnyTarget);
      FAILED(hr))
    return hr;
  if (length == 0) return S_OK;
  if (sourceString == nullptr) return E_POINTER;
  // Record and text in one block, the text NUL-terminated as WindowsGetStringRawBuffer promises.
  const std::size_t bytes = sizeof(StringRecord) + (std::size_t{length} + 1) * sizeof(WCHAR);
  void* block = ::operator new(bytes, std::nothrow);
  if (block == nullptr) return E_OUTOFMEMORY;
  auto* text = reinterpret_cast<WCHAR*>(static_cast<std::byte*>(block) + sizeof(StringRecord));
  std::memcpy(text, sourceString, std::size_t{length} * sizeof(WCHAR));
  text[length] = WCHAR{};
  *string = handle_of(new (block) StringRecord{text, length, false});
  return S_OK;
}

HRESULT WindowsCreateStringReference(PCWSTR sourceString, UINT32 length, HSTRING_HEADER* hstringHeader,
                                     HSTRING* string) {
  if (string == nullptr || hstringHeader == nullptr) return E_INVALIDARG;
  *string = nullptr;
  if (length == 0) return S_OK;
  if (sourceString == nullptr) return E_POINTER;
  if (sourceString[length] != WCHAR{}) return E_INVALIDARG;
  *string = handle_of(new (hstringHeader) StringRecord{sourceString, length, true});
  return S_OK;
}

HRESULT WindowsDeleteString(HSTRING string) {
  const StringRecord* record = record_of(string);
  if (record == nullptr || record->reference) return S_OK;
  ::operator delete(const_cast<StringRecord*>(record));
  return S_OK;
}

namespace winsim::detail {

std::u16string_view StringText(HSTRING string) {
  const StringRecord* record = record_of(string);
  if (record == nullptr) return {};
  return {record->text, record->length};
}

}  // namespace winsim::detail
