#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/com_object.h"
#include "platform/mf.h"
#include "platform/sim/live_objects.h"
#include "platform/sim/scripted_hresult.h"

using Microsoft::WRL::ComPtr;

namespace winsim {
namespace {

class DxgiDeviceManager final : public quorv::com::RuntimeClass<IMFDXGIDeviceManager, quorv::com::Agile>,
                                public LiveCounted<DxgiDeviceManager> {
 public:
  explicit DxgiDeviceManager(UINT reset_token) : reset_token_(reset_token) {}

  HRESULT STDMETHODCALLTYPE CloseDeviceHandle(HANDLE hDevice) override {
    if (const HRESULT hr = Enter("IMFDXGIDeviceManager::CloseDeviceHandle"); FAILED(hr)) return hr;
    const std::lock_guard lock(mutex_);
    return handles_.erase(Key(hDevice)) == 1 ? S_OK : E_HANDLE;
  }

  HRESULT STDMETHODCALLTYPE GetVideoService(HANDLE hDevice, REFIID riid, void** ppService) override {
    if (ppService == nullptr) return E_POINTER;
    *ppService = nullptr;
    if (const HRESULT hr = Enter("IMFDXGIDeviceManager::GetVideoService"); FAILED(hr)) return hr;
    ComPtr<ID3D11Device> device;
    {
      const std::lock_guard lock(mutex_);
      const auto handle = handles_.find(Key(hDevice));
      if (handle == handles_.end()) return E_HANDLE;
      if (handle->second != generation_) return MF_E_DXGI_NEW_VIDEO_DEVICE;
      device = device_;
    }
    return device->QueryInterface(riid, ppService);
  }

  HRESULT STDMETHODCALLTYPE OpenDeviceHandle(HANDLE* phDevice) override {
    if (phDevice == nullptr) return E_POINTER;
    *phDevice = nullptr;
    if (const HRESULT hr = Enter("IMFDXGIDeviceManager::OpenDeviceHandle"); FAILED(hr)) return hr;
    const std::lock_guard lock(mutex_);
    if (device_ == nullptr) return MF_E_DXGI_DEVICE_NOT_INITIALIZED;
    const std::uintptr_t key = next_handle_;
    next_handle_ += 4;
    handles_.emplace(key, generation_);
    *phDevice = reinterpret_cast<HANDLE>(key);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ResetDevice(IUnknown* pUnkDevice, UINT resetToken) override {
    if (pUnkDevice == nullptr) return E_POINTER;
    if (const HRESULT hr = Enter("IMFDXGIDeviceManager::ResetDevice"); FAILED(hr)) return hr;
    if (resetToken != reset_token_) return E_INVALIDARG;
    ComPtr<ID3D11Device> device;
    if (const HRESULT hr = pUnkDevice->QueryInterface(IID_PPV_ARGS(device.GetAddressOf())); FAILED(hr))
      return hr;
    const std::lock_guard lock(mutex_);
    device_ = std::move(device);
    ++generation_;
    return S_OK;
  }

 private:
  HRESULT Enter(std::string_view operation) {
    return detail::ScriptedHResult(operation, TargetOf(static_cast<IMFDXGIDeviceManager*>(this)));
  }
  static std::uintptr_t Key(HANDLE handle) { return reinterpret_cast<std::uintptr_t>(handle); }

  const UINT reset_token_;
  std::mutex mutex_;
  ComPtr<ID3D11Device> device_;
  // Which device generation each open handle was opened on.
  std::unordered_map<std::uintptr_t, std::uint64_t> handles_;
  std::uint64_t generation_ = 0;
  // Handle values look like kernel handles (multiples of 4) but are the manager's own.
  std::uintptr_t next_handle_ = 0x104;
};

std::atomic<UINT> next_reset_token{0x5eed};

}  // namespace
}  // namespace winsim

HRESULT MFCreateDXGIDeviceManager(UINT* resetToken, IMFDXGIDeviceManager** ppDeviceManager) {
  if (resetToken == nullptr || ppDeviceManager == nullptr) return E_POINTER;
  *ppDeviceManager = nullptr;
  if (const auto scripted = winsim::detail::ScriptedCreate("MFCreateDXGIDeviceManager"); scripted.answered())
    return scripted.hr;
  const UINT token = winsim::next_reset_token.fetch_add(1, std::memory_order_relaxed);
  auto manager = quorv::com::Make<winsim::DxgiDeviceManager>(token);
  if (manager == nullptr) return E_OUTOFMEMORY;
  *resetToken = token;
  *ppDeviceManager = manager.Detach();
  return S_OK;
}
