#pragma once

// Windows.Graphics.Capture in its ABI form, which mingw-w64 does not ship, declared the same way on both
// sides. A method table must match Windows' slot for slot up to the last method we call, so the methods
// before a called one are declared too; event registration, which this code never uses, takes its
// delegate as a plain IUnknown. Methods after the last called one are left out. Included through
// platform/winrt.h only.

// mingw-w64's windows.foundation.h does not compile as C++ with g++ (it names an enum before declaring
// it), so the two Foundation types we need are declared by us on both sides.
#include "platform/winrt/foundation.h"

// Runtime class names, for RoGetActivationFactory.
inline constexpr WCHAR RuntimeClass_Windows_Graphics_Capture_GraphicsCaptureItem[] =
    TEXT("Windows.Graphics.Capture.GraphicsCaptureItem");
inline constexpr WCHAR RuntimeClass_Windows_Graphics_Capture_Direct3D11CaptureFramePool[] =
    TEXT("Windows.Graphics.Capture.Direct3D11CaptureFramePool");
inline constexpr WCHAR RuntimeClass_Windows_Graphics_Capture_GraphicsCaptureSession[] =
    TEXT("Windows.Graphics.Capture.GraphicsCaptureSession");

namespace ABI::Windows::Graphics {

struct SizeInt32 {
  INT32 Width;
  INT32 Height;
};

}  // namespace ABI::Windows::Graphics

namespace ABI::Windows::Graphics::DirectX {

// The values are DXGI_FORMAT's.
enum DirectXPixelFormat : int {
  DirectXPixelFormat_Unknown = 0,
  DirectXPixelFormat_R16G16B16A16Float = 10,
  DirectXPixelFormat_B8G8R8A8UIntNormalized = 87,
};

}  // namespace ABI::Windows::Graphics::DirectX

QUORV_INTERFACES_BEGIN

namespace ABI::Windows::Graphics::DirectX::Direct3D11 {

// A Direct3D device as the runtime sees it; made from a DXGI device by CreateDirect3D11DeviceFromDXGIDevice.
struct IDirect3DDevice : IInspectable {
 protected:
  ~IDirect3DDevice() = default;
};

// A captured picture; IDirect3DDxgiInterfaceAccess reaches the texture behind it.
struct IDirect3DSurface : IInspectable {
 protected:
  ~IDirect3DSurface() = default;
};

}  // namespace ABI::Windows::Graphics::DirectX::Direct3D11

// The interop interface is classic COM outside the ABI namespace, as Windows declares it.
namespace Windows::Graphics::DirectX::Direct3D11 {

struct IDirect3DDxgiInterfaceAccess : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetInterface(REFIID iid, void** p) = 0;

 protected:
  ~IDirect3DDxgiInterfaceAccess() = default;
};

}  // namespace Windows::Graphics::DirectX::Direct3D11

namespace ABI::Windows::Graphics::Capture {

struct IGraphicsCaptureItem : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_DisplayName(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Size(ABI::Windows::Graphics::SizeInt32* value) = 0;

 protected:
  ~IGraphicsCaptureItem() = default;
};

// The factory of GraphicsCaptureItem answers this for items of a window or a whole monitor.
struct IGraphicsCaptureItemInterop : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateForWindow(HWND window, REFIID riid, void** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateForMonitor(HMONITOR monitor, REFIID riid, void** result) = 0;

 protected:
  ~IGraphicsCaptureItemInterop() = default;
};

struct IGraphicsCaptureSession : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE StartCapture() = 0;

 protected:
  ~IGraphicsCaptureSession() = default;
};

struct IGraphicsCaptureSession2 : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_IsCursorCaptureEnabled(boolean* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsCursorCaptureEnabled(boolean value) = 0;

 protected:
  ~IGraphicsCaptureSession2() = default;
};

struct IGraphicsCaptureSession3 : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_IsBorderRequired(boolean* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsBorderRequired(boolean value) = 0;

 protected:
  ~IGraphicsCaptureSession3() = default;
};

struct IGraphicsCaptureSession5 : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_MinUpdateInterval(ABI::Windows::Foundation::TimeSpan* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_MinUpdateInterval(ABI::Windows::Foundation::TimeSpan value) = 0;

 protected:
  ~IGraphicsCaptureSession5() = default;
};

struct IGraphicsCaptureSession6 : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_IncludeSecondaryWindows(boolean* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IncludeSecondaryWindows(boolean value) = 0;

 protected:
  ~IGraphicsCaptureSession6() = default;
};

struct IGraphicsCaptureSessionStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE IsSupported(boolean* result) = 0;

 protected:
  ~IGraphicsCaptureSessionStatics() = default;
};

struct IDirect3D11CaptureFrame : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE
  get_Surface(ABI::Windows::Graphics::DirectX::Direct3D11::IDirect3DSurface** value) = 0;

 protected:
  ~IDirect3D11CaptureFrame() = default;
};

struct IDirect3D11CaptureFramePool : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE
  Recreate(ABI::Windows::Graphics::DirectX::Direct3D11::IDirect3DDevice* device,
           ABI::Windows::Graphics::DirectX::DirectXPixelFormat pixelFormat, INT32 numberOfBuffers,
           ABI::Windows::Graphics::SizeInt32 size) = 0;
  // S_OK with a null frame when no new picture is waiting.
  virtual HRESULT STDMETHODCALLTYPE TryGetNextFrame(IDirect3D11CaptureFrame** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_FrameArrived(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameArrived(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateCaptureSession(IGraphicsCaptureItem* item,
                                                         IGraphicsCaptureSession** result) = 0;

 protected:
  ~IDirect3D11CaptureFramePool() = default;
};

struct IDirect3D11CaptureFramePoolStatics2 : IInspectable {
  // A pool that needs no dispatcher queue: frames are taken by polling from any thread.
  virtual HRESULT STDMETHODCALLTYPE
  CreateFreeThreaded(ABI::Windows::Graphics::DirectX::Direct3D11::IDirect3DDevice* device,
                     ABI::Windows::Graphics::DirectX::DirectXPixelFormat pixelFormat, INT32 numberOfBuffers,
                     ABI::Windows::Graphics::SizeInt32 size, IDirect3D11CaptureFramePool** result) = 0;

 protected:
  ~IDirect3D11CaptureFramePoolStatics2() = default;
};

}  // namespace ABI::Windows::Graphics::Capture

QUORV_INTERFACES_END

QUORV_DECLARE_INTERFACE(ABI::Windows::Graphics::DirectX::Direct3D11::IDirect3DDevice, IInspectable,
                        "A37624AB-8D5F-4650-9D3E-9EAE3D9BC670");
QUORV_DECLARE_INTERFACE(ABI::Windows::Graphics::DirectX::Direct3D11::IDirect3DSurface, IInspectable,
                        "0BF4A146-13C1-4694-BEE3-7ABF15EAF586");
QUORV_DECLARE_INTERFACE(Windows::Graphics::DirectX::Direct3D11::IDirect3DDxgiInterfaceAccess, IUnknown,
                        "A9B3D012-3DF2-4EE3-B8D1-8695F457D3C1");
QUORV_DECLARE_INTERFACE(ABI::Windows::Graphics::Capture::IGraphicsCaptureItem, IInspectable,
                        "79C3F95B-31F7-4EC2-A464-632EF5D30760");
QUORV_DECLARE_INTERFACE(ABI::Windows::Graphics::Capture::IGraphicsCaptureItemInterop, IUnknown,
                        "3628E81B-3CAC-4C60-B7F4-23CE0E0C3356");
QUORV_DECLARE_INTERFACE(ABI::Windows::Graphics::Capture::IGraphicsCaptureSession, IInspectable,
                        "814E42A9-F70F-4AD7-939B-FDDCC6EB880D");
QUORV_DECLARE_INTERFACE(ABI::Windows::Graphics::Capture::IGraphicsCaptureSession2, IInspectable,
                        "2C39AE40-7D2E-5044-804E-8B6799D4CF9E");
QUORV_DECLARE_INTERFACE(ABI::Windows::Graphics::Capture::IGraphicsCaptureSession3, IInspectable,
                        "F2CDD966-22AE-5EA1-9596-3A289344C3BE");
QUORV_DECLARE_INTERFACE(ABI::Windows::Graphics::Capture::IGraphicsCaptureSession5, IInspectable,
                        "67C0EA62-1F85-5061-925A-239BE0AC09CB");
QUORV_DECLARE_INTERFACE(ABI::Windows::Graphics::Capture::IGraphicsCaptureSession6, IInspectable,
                        "D7419236-BE20-5E9F-BCD6-C4E98FD6AFDC");
QUORV_DECLARE_INTERFACE(ABI::Windows::Graphics::Capture::IGraphicsCaptureSessionStatics, IInspectable,
                        "2224A540-5974-49AA-B232-0882536F4CB5");
QUORV_DECLARE_INTERFACE(ABI::Windows::Graphics::Capture::IDirect3D11CaptureFrame, IInspectable,
                        "FA50C623-38DA-4B32-ACF3-FA9734AD800E");
QUORV_DECLARE_INTERFACE(ABI::Windows::Graphics::Capture::IDirect3D11CaptureFramePool, IInspectable,
                        "24EB6D22-1975-422E-82E7-780DBD8DDF24");
QUORV_DECLARE_INTERFACE(ABI::Windows::Graphics::Capture::IDirect3D11CaptureFramePoolStatics2, IInspectable,
                        "589B103F-6BBC-5DF5-A991-02E28B3B66D5");

// Exported by d3d11.dll: the runtime's device for a DXGI device (answers IDirect3DDevice).
extern "C" HRESULT WINAPI CreateDirect3D11DeviceFromDXGIDevice(IDXGIDevice* dxgiDevice,
                                                               IInspectable** graphicsDevice);
