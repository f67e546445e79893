/*
 * Test helpers that encode a synthetic moving square with OpenH264 into H.264 access units, and
 * decode access units back into tightly packed I420 frames. Each helper creates its codec,
 * silences its trace output, walks its input in order, and destroys the codec on every path past
 * creation.
 */
#include "test_support/openh264_stream.h"

#include <wels/codec_api.h>

#include <cstring>

namespace quorv::testing_support {
namespace {

void copy_plane(const unsigned char* source, int stride, int width, int height,
                std::vector<std::uint8_t>& plane) {
  // Packs rows tightly and drops the stride padding: with stride 64 and width 48, row 2 is read
  // from source offset 128 and written at offset 96.
  plane.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row)
    std::memcpy(plane.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width),
                source + static_cast<std::ptrdiff_t>(row) * stride, static_cast<std::size_t>(width));
}

}  // namespace

std::vector<AccessUnit> encode_moving_square(int width, int height, int count) {
  ISVCEncoder* encoder = nullptr;
  if (WelsCreateSVCEncoder(&encoder) != 0 || encoder == nullptr) return {};
  int quiet = WELS_LOG_QUIET;
  encoder->SetOption(ENCODER_OPTION_TRACE_LEVEL, &quiet);
  SEncParamBase parameters{};
  parameters.iUsageType = SCREEN_CONTENT_REAL_TIME;
  parameters.iPicWidth = width;
  parameters.iPicHeight = height;
  parameters.iTargetBitrate = 500000;
  parameters.fMaxFrameRate = 30;
  std::vector<AccessUnit> units;
  if (encoder->Initialize(&parameters) == 0) {
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Sets mid-grey luma and neutral chroma; one quarter-size chroma plane serves as both U and V.
    std::vector<std::uint8_t> y(pixels, 126);
    std::vector<std::uint8_t> chroma(pixels / 4, 128);
    for (int frame = 0; frame < count; ++frame) {
      // Paints a 16 by 16 bright square at rows 8-23, moved right one column per frame, so frame 2
      // covers columns 10-25, clipped to the picture.
      for (int row = 8; row < 24 && row < height; ++row) {
        for (int column = 8 + frame; column < 24 + frame && column < width; ++column)
          y[static_cast<std::size_t>(row * width + column)] = 235;
      }
      SSourcePicture picture{};
      picture.iColorFormat = videoFormatI420;
      picture.iPicWidth = width;
      picture.iPicHeight = height;
      picture.iStride[0] = width;
      picture.iStride[1] = picture.iStride[2] = width / 2;
      picture.pData[0] = y.data();
      picture.pData[1] = picture.pData[2] = chroma.data();
      picture.uiTimeStamp = frame * 33;
      SFrameBSInfo info{};
      if (encoder->EncodeFrame(&picture, &info) != 0) break;
      AccessUnit unit;
      for (int layer = 0; layer < info.iLayerNum; ++layer) {
        const SLayerBSInfo& bits = info.sLayerInfo[layer];
        int size = 0;
        // A layer's NAL units lie back to back from pBsBuf, so their summed lengths give the
        // number of bytes to copy. All layers of one frame form a single access unit.
        for (int nal = 0; nal < bits.iNalCount; ++nal) size += bits.pNalLengthInByte[nal];
        unit.insert(unit.end(), bits.pBsBuf, bits.pBsBuf + size);
      }
      // A frame that produced no bytes adds no unit.
      if (!unit.empty()) units.push_back(std::move(unit));
    }
    encoder->Uninitialize();
  }
  WelsDestroySVCEncoder(encoder);
  return units;
}

std::vector<I420Frame> decode_with_openh264(const std::vector<AccessUnit>& access_units) {
  ISVCDecoder* decoder = nullptr;
  if (WelsCreateDecoder(&decoder) != 0 || decoder == nullptr) return {};
  int quiet = WELS_LOG_QUIET;
  decoder->SetOption(DECODER_OPTION_TRACE_LEVEL, &quiet);
  SDecodingParam parameters{};
  parameters.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
  std::vector<I420Frame> frames;
  bool failed = decoder->Initialize(&parameters) != 0;
  for (const AccessUnit& unit : access_units) {
    if (failed) break;
    unsigned char* planes[3] = {};
    SBufferInfo info{};
    failed =
        decoder->DecodeFrameNoDelay(unit.data(), static_cast<int>(unit.size()), planes, &info) != dsErrorFree;
    // Status 1 means a picture is ready; otherwise nothing is copied.
    if (info.iBufferStatus != 1) continue;
    const auto& buffer = info.UsrData.sSystemBuffer;
    I420Frame& frame = frames.emplace_back();
    frame.width = buffer.iWidth;
    frame.height = buffer.iHeight;
    copy_plane(planes[0], buffer.iStride[0], frame.width, frame.height, frame.y);
    // Chroma planes are half size rounded up, so width 33 gives 17.
    copy_plane(planes[1], buffer.iStride[1], (frame.width + 1) / 2, (frame.height + 1) / 2, frame.u);
    copy_plane(planes[2], buffer.iStride[1], (frame.width + 1) / 2, (frame.height + 1) / 2, frame.v);
  }
  decoder->Uninitialize();
  WelsDestroyDecoder(decoder);
  // Once a unit fails, the loop stops on its next pass, and all decoded frames are dropped so that
  // a caller gets either every frame or none.
  if (failed) frames.clear();
  return frames;
}

}  // namespace quorv::testing_support
