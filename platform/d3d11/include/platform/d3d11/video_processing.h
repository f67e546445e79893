#pragma once

// The video side of a device and of its immediate context: the video processor, which converts and
// scales between RGB and YCbCr surfaces in fixed-function hardware, and which Media Foundation device
// managers hand to decoders. Included through platform/d3d11.h only. The methods keep the SDK's
// relative order.

#include <cstddef>

#include "platform/com.h"
#include "platform/d3d11/direct3d11.h"
#include "platform/d3d11/dxgi.h"
#include "platform/win32.h"

enum D3D11_VIDEO_FRAME_FORMAT {
  D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE = 0,
  D3D11_VIDEO_FRAME_FORMAT_INTERLACED_TOP_FIELD_FIRST = 1,
  D3D11_VIDEO_FRAME_FORMAT_INTERLACED_BOTTOM_FIELD_FIRST = 2,
};

enum D3D11_VIDEO_USAGE {
  D3D11_VIDEO_USAGE_PLAYBACK_NORMAL = 0,
  D3D11_VIDEO_USAGE_OPTIMAL_SPEED = 1,
  D3D11_VIDEO_USAGE_OPTIMAL_QUALITY = 2,
};

struct D3D11_VIDEO_PROCESSOR_CONTENT_DESC {
  D3D11_VIDEO_FRAME_FORMAT InputFrameFormat;
  DXGI_RATIONAL InputFrameRate;
  UINT InputWidth;
  UINT InputHeight;
  DXGI_RATIONAL OutputFrameRate;
  UINT OutputWidth;
  UINT OutputHeight;
  D3D11_VIDEO_USAGE Usage;
};
static_assert(sizeof(D3D11_VIDEO_PROCESSOR_CONTENT_DESC) == 40 &&
              offsetof(D3D11_VIDEO_PROCESSOR_CONTENT_DESC, OutputFrameRate) == 20);

enum D3D11_VPIV_DIMENSION {
  D3D11_VPIV_DIMENSION_UNKNOWN = 0,
  D3D11_VPIV_DIMENSION_TEXTURE2D = 1,
};

struct D3D11_TEX2D_VPIV {
  UINT MipSlice;
  UINT ArraySlice;
};

struct D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC {
  UINT FourCC;
  D3D11_VPIV_DIMENSION ViewDimension;
  union {
    D3D11_TEX2D_VPIV Texture2D;
  };
};
static_assert(sizeof(D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC) == 16 &&
              offsetof(D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC, Texture2D) == 8);

enum D3D11_VPOV_DIMENSION {
  D3D11_VPOV_DIMENSION_UNKNOWN = 0,
  D3D11_VPOV_DIMENSION_TEXTURE2D = 1,
  D3D11_VPOV_DIMENSION_TEXTURE2DARRAY = 2,
};

struct D3D11_TEX2D_VPOV {
  UINT MipSlice;
};

struct D3D11_TEX2D_ARRAY_VPOV {
  UINT MipSlice;
  UINT FirstArraySlice;
  UINT ArraySize;
};

struct D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC {
  D3D11_VPOV_DIMENSION ViewDimension;
  union {
    D3D11_TEX2D_VPOV Texture2D;
    D3D11_TEX2D_ARRAY_VPOV Texture2DArray;
  };
};
static_assert(sizeof(D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC) == 16 &&
              offsetof(D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC, Texture2D) == 4);

// Our code neither asks the enumerator for capabilities nor the processor for its description.
struct ID3D11VideoProcessorEnumerator : ID3D11DeviceChild {
 protected:
  ~ID3D11VideoProcessorEnumerator() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11VideoProcessorEnumerator, ID3D11DeviceChild,
                        "31627037-53ab-4200-9061-05faa9ab45f9");

struct ID3D11VideoProcessor : ID3D11DeviceChild {
 protected:
  ~ID3D11VideoProcessor() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11VideoProcessor, ID3D11DeviceChild, "1d7b0652-185f-41c6-85ce-0c5be3d4ae6c");

struct ID3D11VideoProcessorInputView : ID3D11View {
  virtual void GetDesc(D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC* pDesc) = 0;

 protected:
  ~ID3D11VideoProcessorInputView() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11VideoProcessorInputView, ID3D11View, "11ec5a5f-51dc-4945-ab34-6e8c21300ea5");

struct ID3D11VideoProcessorOutputView : ID3D11View {
  virtual void GetDesc(D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC* pDesc) = 0;

 protected:
  ~ID3D11VideoProcessorOutputView() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11VideoProcessorOutputView, ID3D11View, "a048285e-25a9-4527-bd93-d68b68c44254");

// One input of a blit. Past and future frames serve deinterlacing, the right-eye surfaces stereo
// content; our code passes neither.
struct D3D11_VIDEO_PROCESSOR_STREAM {
  BOOL Enable;
  UINT OutputIndex;
  UINT InputFrameOrField;
  UINT PastFrames;
  UINT FutureFrames;
  ID3D11VideoProcessorInputView** ppPastSurfaces;
  ID3D11VideoProcessorInputView* pInputSurface;
  ID3D11VideoProcessorInputView** ppFutureSurfaces;
  ID3D11VideoProcessorInputView** ppPastSurfacesRight;
  ID3D11VideoProcessorInputView* pInputSurfaceRight;
  ID3D11VideoProcessorInputView** ppFutureSurfacesRight;
};
static_assert(sizeof(void*) != 8 || (sizeof(D3D11_VIDEO_PROCESSOR_STREAM) == 72 &&
                                     offsetof(D3D11_VIDEO_PROCESSOR_STREAM, pInputSurface) == 32));

struct ID3D11VideoDevice : IUnknown {
  virtual HRESULT CreateVideoProcessor(ID3D11VideoProcessorEnumerator* pEnum, UINT RateConversionIndex,
                                       ID3D11VideoProcessor** ppVideoProcessor) = 0;
  // The resource must be a texture of the device, in a format the enumerator's processor reads.
  virtual HRESULT CreateVideoProcessorInputView(ID3D11Resource* pResource,
                                                ID3D11VideoProcessorEnumerator* pEnum,
                                                const D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC* pDesc,
                                                ID3D11VideoProcessorInputView** ppVPIView) = 0;
  virtual HRESULT CreateVideoProcessorOutputView(ID3D11Resource* pResource,
                                                 ID3D11VideoProcessorEnumerator* pEnum,
                                                 const D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC* pDesc,
                                                 ID3D11VideoProcessorOutputView** ppVPOView) = 0;
  virtual HRESULT CreateVideoProcessorEnumerator(const D3D11_VIDEO_PROCESSOR_CONTENT_DESC* pDesc,
                                                 ID3D11VideoProcessorEnumerator** ppEnum) = 0;

 protected:
  ~ID3D11VideoDevice() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11VideoDevice, IUnknown, "10ec4d5b-975a-4689-b9e4-d0aac30fe333");

// The processor's settings belong to the processor: each call names it.
struct ID3D11VideoContext : ID3D11DeviceChild {
  // Without an enabled source rectangle the whole input is read.
  virtual void VideoProcessorSetStreamSourceRect(ID3D11VideoProcessor* pVideoProcessor, UINT StreamIndex,
                                                 BOOL Enable, const RECT* pRect) = 0;
  // Without an enabled destination rectangle the whole output is written.
  virtual void VideoProcessorSetStreamDestRect(ID3D11VideoProcessor* pVideoProcessor, UINT StreamIndex,
                                               BOOL Enable, const RECT* pRect) = 0;
  virtual void VideoProcessorSetStreamAutoProcessingMode(ID3D11VideoProcessor* pVideoProcessor,
                                                         UINT StreamIndex, BOOL Enable) = 0;
  virtual HRESULT VideoProcessorBlt(ID3D11VideoProcessor* pVideoProcessor,
                                    ID3D11VideoProcessorOutputView* pView, UINT OutputFrame, UINT StreamCount,
                                    const D3D11_VIDEO_PROCESSOR_STREAM* pStreams) = 0;

 protected:
  ~ID3D11VideoContext() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11VideoContext, ID3D11DeviceChild, "61f21c45-3c0e-4a74-9cea-67100d9ad5e4");

// Colour spaces by DXGI's names, which tell the range and transfer apart.
struct ID3D11VideoContext1 : ID3D11VideoContext {
  virtual void VideoProcessorSetOutputColorSpace1(ID3D11VideoProcessor* pVideoProcessor,
                                                  DXGI_COLOR_SPACE_TYPE ColorSpace) = 0;
  virtual void VideoProcessorSetStreamColorSpace1(ID3D11VideoProcessor* pVideoProcessor, UINT StreamIndex,
                                                  DXGI_COLOR_SPACE_TYPE ColorSpace) = 0;

 protected:
  ~ID3D11VideoContext1() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11VideoContext1, ID3D11VideoContext, "a7f026da-a5f8-4487-a564-15e34357651e");
