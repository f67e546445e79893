#pragma once

// Interfaces and an object that exist only for these tests: a two-level chain plus an unrelated
// interface, so that QueryInterface has to walk chains and pick between bases.

#include <atomic>

#include "platform/com.h"
#include "platform/sim/com_object.h"

struct IShape : IUnknown {
  virtual int Sides() = 0;

 protected:
  ~IShape() = default;
};
QUORV_DECLARE_INTERFACE(IShape, IUnknown, "d2184330-6160-4c12-8cd9-c682cf5e4668");

struct IPolygon : IShape {
  virtual int Corners() = 0;

 protected:
  ~IPolygon() = default;
};
QUORV_DECLARE_INTERFACE(IPolygon, IShape, "4b5be846-bc23-4b99-bc49-fb0157cc424f");

struct ILabel : IUnknown {
  virtual int Length() = 0;

 protected:
  ~ILabel() = default;
};
QUORV_DECLARE_INTERFACE(ILabel, IUnknown, "c5305499-f2dd-4273-a703-d91b10cd9e58");

struct INeverImplemented : IUnknown {
 protected:
  ~INeverImplemented() = default;
};
QUORV_DECLARE_INTERFACE(INeverImplemented, IUnknown, "fa413f3f-ad3b-4ac1-936d-bc5dccc0bffc");

namespace comtest {

class LabelledSquare final : public winsim::ComObject<IPolygon, ILabel> {
 public:
  explicit LabelledSquare(std::atomic<bool>* destroyed = nullptr) : destroyed_(destroyed) {}
  ~LabelledSquare() override {
    if (destroyed_ != nullptr) destroyed_->store(true);
  }

  int Sides() override { return 4; }
  int Corners() override { return 4; }
  int Length() override { return 6; }

 private:
  std::atomic<bool>* destroyed_;
};

// The count an object reports, read the usual way: one more reference, then let go of it.
inline ULONG RefCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

}  // namespace comtest
