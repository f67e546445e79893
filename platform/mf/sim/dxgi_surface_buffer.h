#pragma once

#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/com_object.h"
#include "platform/mf.h"
#include "platform/sim/d3d11_control.h"
#include "platform/sim/live_objects.h"

namespace winsim {

// What MFCreateDXGISurfaceBuffer makes. The first Lock maps the texture (through a staging copy of its
// own when the texture is not a readable staging texture) and hands out its rows packed, in the buffer's
// own memory when the mapping's pitch is wider or the rows go bottom-up; the last Unlock gives written
// rows back to the texture and unmaps it.
class DxgiSurfaceBuffer final : public quorv::com::RuntimeClass<IMFMediaBuffer, IMFDXGIBuffer>,
                                public LiveCounted<DxgiSurfaceBuffer> {
 public:
  // `texture` is a stand-in texture and `layout` its pixels' layout.
  DxgiSurfaceBuffer(Microsoft::WRL::ComPtr<ID3D11Texture2D> texture, UINT subresource, bool bottom_up,
                    TexturePixelLayout layout);

  // IMFMediaBuffer
  HRESULT STDMETHODCALLTYPE Lock(BYTE** ppbBuffer, DWORD* pcbMaxLength, DWORD* pcbCurrentLength) override;
  HRESULT STDMETHODCALLTYPE Unlock() override;
  HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* pcbCurrentLength) override;
  HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD cbCurrentLength) override;
  HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* pcbMaxLength) override;

  // IMFDXGIBuffer
  HRESULT STDMETHODCALLTYPE GetResource(REFIID riid, LPVOID* ppvObject) override;
  HRESULT STDMETHODCALLTYPE GetSubresourceIndex(UINT* puSubresource) override;

 private:
  struct Mapping {
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
    // The texture mapped: ours, or the staging copy.
    Microsoft::WRL::ComPtr<ID3D11Texture2D> mapped;
    D3D11_MAPPED_SUBRESOURCE rows;
    bool writable;
    // The rows packed, when the mapping's own cannot be handed out.
    std::vector<BYTE> packed;
  };

  HRESULT Enter(std::string_view operation);
  // Maps the texture, or a staging copy of it, for the first Lock.
  HRESULT Open(Mapping& mapping);
  // Gives written rows back and unmaps, for the last Unlock.
  void Close(Mapping& mapping);
  // Copies rows between the mapping and the packed form, in the buffer's row order.
  void CopyRows(Mapping& mapping, bool to_packed) const;

  const Microsoft::WRL::ComPtr<ID3D11Texture2D> texture_;
  const UINT subresource_;
  const bool bottom_up_;
  const TexturePixelLayout layout_;
  const DWORD max_length_;
  std::mutex mutex_;
  DWORD current_length_ = 0;
  DWORD locks_ = 0;
  std::optional<Mapping> mapping_;
};

}  // namespace winsim
