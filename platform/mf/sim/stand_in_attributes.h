#pragma once

#include "attribute_store.h"
#include "platform/com_object.h"
#include "platform/sim/live_objects.h"

namespace winsim {

// What MFCreateAttributes makes: a bare attribute store.
class StandInAttributes final : public AttributeStore<quorv::com::RuntimeClass<IMFAttributes>>,
                                public LiveCounted<StandInAttributes> {};

// What MFCreateMediaType makes: an attribute store that also answers IMFMediaType.
class StandInMediaType final
    : public AttributeStore<
          quorv::com::RuntimeClass<quorv::com::ChainInterfaces<IMFMediaType, IMFAttributes>>>,
      public LiveCounted<StandInMediaType> {};

}  // namespace winsim
