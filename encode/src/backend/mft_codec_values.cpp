#include "backend/mft_codec_values.h"

#include <variant>

#include "common/overloaded.h"

namespace quorv::encode::mft {
namespace {

HRESULT set_variant(ICodecAPI* codec, const GUID& property, VARIANT& value) {
  const HRESULT hr = codec->SetValue(&property, &value);
  VariantClear(&value);
  return hr;
}

}  // namespace

HRESULT set_uint32(ICodecAPI* codec, const GUID& property, std::uint32_t value) {
  VARIANT variant;
  VariantInit(&variant);
  variant.vt = VT_UI4;
  variant.ulVal = value;
  return set_variant(codec, property, variant);
}

HRESULT set_uint64(ICodecAPI* codec, const GUID& property, std::uint64_t value) {
  VARIANT variant;
  VariantInit(&variant);
  variant.vt = VT_UI8;
  variant.ullVal = value;
  return set_variant(codec, property, variant);
}

HRESULT set_bool(ICodecAPI* codec, const GUID& property, bool value) {
  VARIANT variant;
  VariantInit(&variant);
  variant.vt = VT_BOOL;
  variant.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return set_variant(codec, property, variant);
}

HRESULT set_rate_value(ICodecAPI* codec, const RateControl& rate_control) {
  return std::visit(Overloaded{
                        [codec](const ConstantQpControl& qp) {
                          return set_uint64(codec, CODECAPI_AVEncVideoEncodeQP, qp.qp);
                        },
                        [codec](const BitrateControl& bitrate) {
                          return set_uint32(codec, CODECAPI_AVEncCommonMeanBitRate, bitrate.bits_per_second);
                        },
                    },
                    rate_control);
}

}  // namespace quorv::encode::mft
