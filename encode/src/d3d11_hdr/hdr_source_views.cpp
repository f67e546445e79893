/*
 * Looks up a capture texture's shader resource view by pointer in a fixed ring of slots. On a miss
 * it creates a view and writes it over the slot at the cursor. The cursor moves only on a miss, so
 * slots are reused in the order they were filled, not by recent use.
 */
#include "d3d11_hdr/hdr_source_views.h"

#include <string>
#include <utility>

#include "common/system_error.h"
#include "d3d11_hdr/hdr_pass.h"

namespace quorv::encode {

using Microsoft::WRL::ComPtr;

std::expected<ID3D11ShaderResourceView*, Error> HdrSourceViews::find_or_create(ID3D11Device* device,
                                                                               ID3D11Texture2D* source,
                                                                               DXGI_FORMAT format) {
  // The format is checked before the lookup, so a wrong format is refused even for a source that
  // is already cached.
  if (format != DXGI_FORMAT_R16G16B16A16_FLOAT) {
    return std::unexpected(Error("HDR conversion expected FP16 scRGB, got DXGI_FORMAT(" +
                                 std::to_string(static_cast<unsigned>(format)) + ")"));
  }
  for (const Entry& entry : entries_) {
    // An empty slot has a null source, and requiring a view keeps a null source from matching it.
    if (entry.source.Get() == source && entry.view) return entry.view.Get();
  }
  auto resource = as_resource(source, "cast HDR input texture");
  if (!resource) return std::unexpected(std::move(resource).error());
  ComPtr<ID3D11ShaderResourceView> view;
  if (auto created = check_hr(device->CreateShaderResourceView(resource->Get(), nullptr, view.GetAddressOf()),
                              "create HDR input shader view");
      !created) {
    return std::unexpected(std::move(created).error());
  }
  // Only a created view reaches a slot, so a failure above leaves the slots and the cursor
  // unchanged. Each slot holds references to its texture and its view until it is overwritten.
  Entry& slot = entries_[next_slot_];
  slot.source = source;
  slot.view = view;
  next_slot_ = (next_slot_ + 1) % kSlots;
  return slot.view.Get();
}

}  // namespace quorv::encode
