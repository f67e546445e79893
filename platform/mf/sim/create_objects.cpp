// The functions that make Media Foundation's platform objects. Each hands the caller the only reference.

#include "memory_buffer.h"
#include "platform/mf.h"
#include "platform/sim/scripted_hresult.h"
#include "stand_in_attributes.h"
#include "stand_in_sample.h"

namespace {

// Memory that could not be allocated makes an object unusable without making it fail to construct.
bool Usable(const auto&) {
  return true;
}
bool Usable(const winsim::MemoryBuffer& buffer) {
  return buffer.data() != nullptr;
}

template <class Object, class Interface, class... Args>
HRESULT CreateObject(std::string_view operation, Interface** out, Args... args) {
  if (const auto scripted = winsim::detail::ScriptedCreate(operation); scripted.answered()) {
    if (scripted.without_object && out != nullptr) *out = nullptr;
    return scripted.hr;
  }
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  auto object = quorv::com::Make<Object>(args...);
  if (!object || !Usable(*object.Get())) return E_OUTOFMEMORY;
  *out = object.Detach();
  return S_OK;
}

}  // namespace

HRESULT MFCreateAttributes(IMFAttributes** ppMFAttributes, UINT32 cInitialSize) {
  static_cast<void>(cInitialSize);
  return CreateObject<winsim::StandInAttributes>("MFCreateAttributes", ppMFAttributes);
}

HRESULT MFCreateMediaType(IMFMediaType** ppMFType) {
  return CreateObject<winsim::StandInMediaType>("MFCreateMediaType", ppMFType);
}

HRESULT MFCreateSample(IMFSample** ppIMFSample) {
  return CreateObject<winsim::StandInSample>("MFCreateSample", ppIMFSample);
}

HRESULT MFCreateMemoryBuffer(DWORD cbMaxLength, IMFMediaBuffer** ppBuffer) {
  // Plain memory buffers get the allocator's alignment on Windows too; 16 bytes keeps SIMD copies happy.
  return CreateObject<winsim::MemoryBuffer>("MFCreateMemoryBuffer", ppBuffer, cbMaxLength,
                                            MF_16_BYTE_ALIGNMENT);
}

HRESULT MFCreateAlignedMemoryBuffer(DWORD cbMaxLength, DWORD cbAligment, IMFMediaBuffer** ppBuffer) {
  return CreateObject<winsim::MemoryBuffer>("MFCreateAlignedMemoryBuffer", ppBuffer, cbMaxLength, cbAligment);
}
