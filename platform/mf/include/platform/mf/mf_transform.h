#pragma once

// Media Foundation transforms of the stand-in: IMFTransform with its stream structures, messages, flags and
// error codes. Included through platform/mf.h only.

#include "platform/com.h"
#include "platform/mf/mf_objects.h"

inline constexpr HRESULT MF_E_NOTACCEPTING = static_cast<HRESULT>(0xC00D36B5);
inline constexpr HRESULT MF_E_TRANSFORM_TYPE_NOT_SET = static_cast<HRESULT>(0xC00D6D60);
inline constexpr HRESULT MF_E_TRANSFORM_STREAM_CHANGE = static_cast<HRESULT>(0xC00D6D61);
inline constexpr HRESULT MF_E_TRANSFORM_NEED_MORE_INPUT = static_cast<HRESULT>(0xC00D6D72);
// Every call of an asynchronous transform but GetAttributes before MF_TRANSFORM_ASYNC_UNLOCK is set.
inline constexpr HRESULT MF_E_TRANSFORM_ASYNC_LOCKED = static_cast<HRESULT>(0xC00D6D77);

// UINT32 attributes of a transform: it works asynchronously, and the caller's promise that it knows so.
inline constexpr GUID MF_TRANSFORM_ASYNC =
    quorv_com_detail::parse_guid("f81a699a-649a-497d-8c73-29f8fed6ad7a");
inline constexpr GUID MF_TRANSFORM_ASYNC_UNLOCK =
    quorv_com_detail::parse_guid("e5666d6b-3422-4eb6-a421-da7db1f8e207");
// UINT32 on a transform's attributes: it takes a Direct3D 11 device manager.
inline constexpr GUID MF_SA_D3D11_AWARE =
    quorv_com_detail::parse_guid("206b4fc8-fcf9-4c51-afe3-9764369e33a0");
// UINT32 on a stream's attributes: the D3D11_BIND_FLAG bits its textures need.
inline constexpr GUID MF_SA_D3D11_BINDFLAGS =
    quorv_com_detail::parse_guid("eacf97ad-065c-4408-bee3-fdcbfd128be2");

struct IMFMediaEvent;

QUORV_INTERFACES_BEGIN

// The events a transform may hand back with its output; our code only releases them.
struct IMFCollection : IUnknown {
 protected:
  ~IMFCollection() = default;
};
QUORV_DECLARE_INTERFACE(IMFCollection, IUnknown, "5bc8a76b-869a-46a3-9b03-fa218a66aebe");

QUORV_INTERFACES_END

struct MFT_INPUT_STREAM_INFO {
  LONGLONG hnsMaxLatency;
  DWORD dwFlags;
  DWORD cbSize;
  DWORD cbMaxLookahead;
  DWORD cbAlignment;
};

struct MFT_OUTPUT_STREAM_INFO {
  DWORD dwFlags;
  DWORD cbSize;
  DWORD cbAlignment;
};

struct MFT_OUTPUT_DATA_BUFFER {
  DWORD dwStreamID;
  IMFSample* pSample;
  DWORD dwStatus;
  IMFCollection* pEvents;
};

enum MFT_MESSAGE_TYPE : int {
  MFT_MESSAGE_COMMAND_FLUSH = 0,
  MFT_MESSAGE_COMMAND_DRAIN = 0x1,
  MFT_MESSAGE_SET_D3D_MANAGER = 0x2,
  MFT_MESSAGE_DROP_SAMPLES = 0x3,
  MFT_MESSAGE_COMMAND_TICK = 0x4,
  MFT_MESSAGE_NOTIFY_BEGIN_STREAMING = 0x10000000,
  MFT_MESSAGE_NOTIFY_END_STREAMING = 0x10000001,
  MFT_MESSAGE_NOTIFY_END_OF_STREAM = 0x10000002,
  MFT_MESSAGE_NOTIFY_START_OF_STREAM = 0x10000003,
  MFT_MESSAGE_NOTIFY_RELEASE_RESOURCES = 0x10000004,
  MFT_MESSAGE_NOTIFY_REACQUIRE_RESOURCES = 0x10000005,
  MFT_MESSAGE_NOTIFY_EVENT = 0x10000006,
  MFT_MESSAGE_COMMAND_SET_OUTPUT_STREAM_STATE = 0x10000007,
  MFT_MESSAGE_COMMAND_FLUSH_OUTPUT_STREAM = 0x10000008,
  MFT_MESSAGE_COMMAND_MARKER = 0x20000000,
};

enum _MFT_INPUT_STREAM_INFO_FLAGS : DWORD {
  MFT_INPUT_STREAM_WHOLE_SAMPLES = 0x1,
  MFT_INPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER = 0x2,
  MFT_INPUT_STREAM_FIXED_SAMPLE_SIZE = 0x4,
  MFT_INPUT_STREAM_HOLDS_BUFFERS = 0x8,
  MFT_INPUT_STREAM_DOES_NOT_ADDREF = 0x100,
  MFT_INPUT_STREAM_REMOVABLE = 0x200,
  MFT_INPUT_STREAM_OPTIONAL = 0x400,
  MFT_INPUT_STREAM_PROCESSES_IN_PLACE = 0x800,
};

enum _MFT_OUTPUT_STREAM_INFO_FLAGS : DWORD {
  MFT_OUTPUT_STREAM_WHOLE_SAMPLES = 0x1,
  MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER = 0x2,
  MFT_OUTPUT_STREAM_FIXED_SAMPLE_SIZE = 0x4,
  MFT_OUTPUT_STREAM_DISCARDABLE = 0x8,
  MFT_OUTPUT_STREAM_OPTIONAL = 0x10,
  MFT_OUTPUT_STREAM_PROVIDES_SAMPLES = 0x100,
  MFT_OUTPUT_STREAM_CAN_PROVIDE_SAMPLES = 0x200,
  MFT_OUTPUT_STREAM_LAZY_READ = 0x400,
  MFT_OUTPUT_STREAM_REMOVABLE = 0x800,
};

enum _MFT_INPUT_STATUS_FLAGS : DWORD {
  MFT_INPUT_STATUS_ACCEPT_DATA = 0x1,
};

enum _MFT_OUTPUT_STATUS_FLAGS : DWORD {
  MFT_OUTPUT_STATUS_SAMPLE_READY = 0x1,
};

enum _MFT_SET_TYPE_FLAGS : DWORD {
  MFT_SET_TYPE_TEST_ONLY = 0x1,
};

enum _MFT_OUTPUT_DATA_BUFFER_FLAGS : DWORD {
  MFT_OUTPUT_DATA_BUFFER_INCOMPLETE = 0x1000000,
  MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE = 0x100,
  MFT_OUTPUT_DATA_BUFFER_STREAM_END = 0x200,
  MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE = 0x300,
};

enum _MFT_PROCESS_OUTPUT_STATUS : DWORD {
  MFT_PROCESS_OUTPUT_STATUS_NEW_STREAMS = 0x100,
};

QUORV_INTERFACES_BEGIN

// The whole method list in the SDK's order: the stand-in's transforms are used through any of them.
struct IMFTransform : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetStreamLimits(DWORD* pdwInputMinimum, DWORD* pdwInputMaximum,
                                                    DWORD* pdwOutputMinimum, DWORD* pdwOutputMaximum) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* pcInputStreams, DWORD* pcOutputStreams) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStreamIDs(DWORD dwInputIDArraySize, DWORD* pdwInputIDs,
                                                 DWORD dwOutputIDArraySize, DWORD* pdwOutputIDs) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD dwInputStreamID,
                                                       MFT_INPUT_STREAM_INFO* pStreamInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD dwOutputStreamID,
                                                        MFT_OUTPUT_STREAM_INFO* pStreamInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes** pAttributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInputStreamAttributes(DWORD dwInputStreamID,
                                                             IMFAttributes** pAttributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOutputStreamAttributes(DWORD dwOutputStreamID,
                                                              IMFAttributes** pAttributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteInputStream(DWORD dwStreamID) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddInputStreams(DWORD cStreams, DWORD* adwStreamIDs) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInputAvailableType(DWORD dwInputStreamID, DWORD dwTypeIndex,
                                                          IMFMediaType** ppType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD dwOutputStreamID, DWORD dwTypeIndex,
                                                           IMFMediaType** ppType) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetInputType(DWORD dwInputStreamID, IMFMediaType* pType,
                                                 DWORD dwFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetOutputType(DWORD dwOutputStreamID, IMFMediaType* pType,
                                                  DWORD dwFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD dwInputStreamID, IMFMediaType** ppType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD dwOutputStreamID, IMFMediaType** ppType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD dwInputStreamID, DWORD* pdwFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOutputStatus(DWORD* pdwFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetOutputBounds(LONGLONG hnsLowerBound, LONGLONG hnsUpperBound) = 0;
  virtual HRESULT STDMETHODCALLTYPE ProcessEvent(DWORD dwInputStreamID, IMFMediaEvent* pEvent) = 0;
  virtual HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE eMessage, ULONG_PTR ulParam) = 0;
  virtual HRESULT STDMETHODCALLTYPE ProcessInput(DWORD dwInputStreamID, IMFSample* pSample,
                                                 DWORD dwFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD dwFlags, DWORD cOutputBufferCount,
                                                  MFT_OUTPUT_DATA_BUFFER* pOutputSamples,
                                                  DWORD* pdwStatus) = 0;

 protected:
  ~IMFTransform() = default;
};
QUORV_DECLARE_INTERFACE(IMFTransform, IUnknown, "bf94c121-5b05-4e6f-8000-ba598961414d");

enum MFSHUTDOWN_STATUS : int {
  MFSHUTDOWN_INITIATED = 0,
  MFSHUTDOWN_COMPLETED = 1,
};

// What an asynchronous transform exposes: its owner shuts it down before the last release, which ends its
// worker and its event queue (every later call answers MF_E_SHUTDOWN).
struct IMFShutdown : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetShutdownStatus(MFSHUTDOWN_STATUS* pStatus) = 0;

 protected:
  ~IMFShutdown() = default;
};
QUORV_DECLARE_INTERFACE(IMFShutdown, IUnknown, "97ec2ea4-0e42-4937-97ac-9d6d328824e1");

QUORV_INTERFACES_END
