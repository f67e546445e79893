#pragma once

// The DXGI device manager through which an application lends Media Foundation components its Direct3D 11
// device. Included through platform/mf.h only.

#include "platform/com.h"
#include "platform/d3d11.h"

inline constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006);
inline constexpr HRESULT MF_E_DXGI_DEVICE_NOT_INITIALIZED = static_cast<HRESULT>(0x80041000);
inline constexpr HRESULT MF_E_DXGI_NEW_VIDEO_DEVICE = static_cast<HRESULT>(0x80041001);

QUORV_INTERFACES_BEGIN

// A handle names the device set at the time it was opened: after ResetDevice it answers
// MF_E_DXGI_NEW_VIDEO_DEVICE until it is closed. A handle the manager never opened is E_HANDLE.
struct IMFDXGIDeviceManager : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CloseDeviceHandle(HANDLE hDevice) = 0;
  // Queries the device for `riid` (ID3D11Device, ID3D11VideoDevice).
  virtual HRESULT STDMETHODCALLTYPE GetVideoService(HANDLE hDevice, REFIID riid, void** ppService) = 0;
  // MF_E_DXGI_DEVICE_NOT_INITIALIZED until a device is set.
  virtual HRESULT STDMETHODCALLTYPE OpenDeviceHandle(HANDLE* phDevice) = 0;
  // `pUnkDevice` must be a Direct3D 11 device and `resetToken` the manager's own (E_INVALIDARG otherwise).
  virtual HRESULT STDMETHODCALLTYPE ResetDevice(IUnknown* pUnkDevice, UINT resetToken) = 0;

 protected:
  ~IMFDXGIDeviceManager() = default;
};
QUORV_DECLARE_INTERFACE(IMFDXGIDeviceManager, IUnknown, "eb533d5d-2db6-40f8-97a9-494692014f07");

QUORV_INTERFACES_END

HRESULT MFCreateDXGIDeviceManager(UINT* resetToken, IMFDXGIDeviceManager** ppDeviceManager);
