#pragma once

#include "platform/com_object.h"
#include "platform/sim/live_objects.h"
#include "platform/sim/world.h"
#include "platform/winrt.h"

namespace winsim {

// The capture item of one monitor of the world, with the output's size and refresh rate as they were
// when the item was made.
class StandInCaptureItem final
    : public quorv::com::InspectableClass<
          quorv::com::ChainInterfaces<ABI::Windows::Graphics::Capture::IGraphicsCaptureItem, IInspectable>>,
      public LiveCounted<StandInCaptureItem> {
 public:
  StandInCaptureItem(const WorldOutput& output);

  HRESULT STDMETHODCALLTYPE get_DisplayName(HSTRING* value) override;
  HRESULT STDMETHODCALLTYPE get_Size(ABI::Windows::Graphics::SizeInt32* value) override;

  double refresh_hz() const { return refresh_hz_; }

 private:
  const ABI::Windows::Graphics::SizeInt32 size_;
  const double refresh_hz_;
};

}  // namespace winsim
