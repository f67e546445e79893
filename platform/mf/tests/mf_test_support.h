#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/mf.h"

namespace mf_testing {

using Microsoft::WRL::ComPtr;

// A memory buffer whose current bytes are `bytes`.
inline ComPtr<IMFMediaBuffer> BufferHolding(std::string_view bytes) {
  ComPtr<IMFMediaBuffer> buffer;
  EXPECT_EQ(MFCreateMemoryBuffer(static_cast<DWORD>(bytes.size()), buffer.GetAddressOf()), S_OK);
  if (!buffer) return buffer;
  BYTE* data = nullptr;
  EXPECT_EQ(buffer->Lock(&data, nullptr, nullptr), S_OK);
  std::memcpy(data, bytes.data(), bytes.size());
  EXPECT_EQ(buffer->Unlock(), S_OK);
  EXPECT_EQ(buffer->SetCurrentLength(static_cast<DWORD>(bytes.size())), S_OK);
  return buffer;
}

inline std::string BytesOf(IMFMediaBuffer* buffer) {
  BYTE* data = nullptr;
  DWORD length = 0;
  EXPECT_EQ(buffer->Lock(&data, nullptr, &length), S_OK);
  std::string bytes(reinterpret_cast<const char*>(data), length);
  EXPECT_EQ(buffer->Unlock(), S_OK);
  return bytes;
}

// The reference count an object has right now, read through a balanced AddRef and Release.
inline ULONG RefCountOf(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

}  // namespace mf_testing
