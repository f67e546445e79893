#pragma once

#include <mutex>
#include <vector>

#include "attribute_store.h"
#include "platform/com_object.h"
#include "platform/sim/live_objects.h"

namespace winsim {

// What a stream descriptor hands out: the descriptor's media types and the one made current. Types are
// held, not copied, as on Windows: a change to a type after the fact shows through.
class MediaTypeHandler final : public quorv::com::RuntimeClass<IMFMediaTypeHandler>,
                               public LiveCounted<MediaTypeHandler> {
 public:
  explicit MediaTypeHandler(std::vector<Microsoft::WRL::ComPtr<IMFMediaType>> types)
      : types_(std::move(types)) {}

  // MF_E_INVALIDMEDIATYPE unless the type matches one of the descriptor's in major type, subtype and
  // format data.
  HRESULT STDMETHODCALLTYPE IsMediaTypeSupported(IMFMediaType* pMediaType,
                                                 IMFMediaType** ppMediaType) override;
  HRESULT STDMETHODCALLTYPE GetMediaTypeCount(DWORD* pdwTypeCount) override;
  HRESULT STDMETHODCALLTYPE GetMediaTypeByIndex(DWORD dwIndex, IMFMediaType** ppType) override;
  HRESULT STDMETHODCALLTYPE SetCurrentMediaType(IMFMediaType* pMediaType) override;
  // MF_E_NOT_INITIALIZED before a type has been made current.
  HRESULT STDMETHODCALLTYPE GetCurrentMediaType(IMFMediaType** ppMediaType) override;
  HRESULT STDMETHODCALLTYPE GetMajorType(GUID* pguidMajorType) override;

 private:
  HRESULT Enter(std::string_view operation);

  const std::vector<Microsoft::WRL::ComPtr<IMFMediaType>> types_;
  std::mutex mutex_;
  Microsoft::WRL::ComPtr<IMFMediaType> current_;
};

class StreamDescriptor final
    : public AttributeStore<
          quorv::com::RuntimeClass<quorv::com::ChainInterfaces<IMFStreamDescriptor, IMFAttributes>>>,
      public LiveCounted<StreamDescriptor> {
 public:
  StreamDescriptor(DWORD id, Microsoft::WRL::ComPtr<IMFMediaTypeHandler> handler)
      : id_(id), handler_(std::move(handler)) {}

  HRESULT STDMETHODCALLTYPE GetStreamIdentifier(DWORD* pdwStreamIdentifier) override;
  HRESULT STDMETHODCALLTYPE GetMediaTypeHandler(IMFMediaTypeHandler** ppMediaTypeHandler) override;

 private:
  const DWORD id_;
  const Microsoft::WRL::ComPtr<IMFMediaTypeHandler> handler_;
};

class PresentationDescriptor final
    : public AttributeStore<
          quorv::com::RuntimeClass<quorv::com::ChainInterfaces<IMFPresentationDescriptor, IMFAttributes>>>,
      public LiveCounted<PresentationDescriptor> {
 public:
  struct Stream {
    Microsoft::WRL::ComPtr<IMFStreamDescriptor> descriptor;
    bool selected = false;
  };
  explicit PresentationDescriptor(std::vector<Stream> streams) : streams_(std::move(streams)) {}

  HRESULT STDMETHODCALLTYPE GetStreamDescriptorCount(DWORD* pdwDescriptorCount) override;
  HRESULT STDMETHODCALLTYPE GetStreamDescriptorByIndex(DWORD dwIndex, BOOL* pfSelected,
                                                       IMFStreamDescriptor** ppDescriptor) override;
  HRESULT STDMETHODCALLTYPE SelectStream(DWORD dwDescriptorIndex) override;
  HRESULT STDMETHODCALLTYPE DeselectStream(DWORD dwDescriptorIndex) override;
  HRESULT STDMETHODCALLTYPE Clone(IMFPresentationDescriptor** ppPresentationDescriptor) override;

 private:
  HRESULT SetSelected(std::string_view operation, DWORD index, bool selected);

  std::mutex streams_mutex_;
  std::vector<Stream> streams_;
};

}  // namespace winsim
