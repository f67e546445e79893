#pragma once

// What the capture interfaces use of Windows.Foundation. Included through platform/winrt.h only.

namespace ABI::Windows::Foundation {

// 100-ns units.
struct TimeSpan {
  INT64 Duration;
};

QUORV_INTERFACES_BEGIN

// Releases what a runtime object holds before its last reference goes.
struct IClosable : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;

 protected:
  ~IClosable() = default;
};

QUORV_INTERFACES_END

}  // namespace ABI::Windows::Foundation

QUORV_DECLARE_INTERFACE(ABI::Windows::Foundation::IClosable, IInspectable,
                        "30D5A829-7FA4-4026-83BB-D75BAE4EA99E");
