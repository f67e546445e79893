#pragma once

// Interfaces and objects that exist only for these tests: a two-level chain plus an unrelated interface,
// so that QueryInterface has to answer chained bases and pick between bases. They are written the way
// system code writes COM objects and build against the stand-in and against the Windows SDK alike.

#include <atomic>

#include "platform/com.h"
#include "platform/com_object.h"

QUORV_INTERFACES_BEGIN

struct IShape : IUnknown {
  virtual int STDMETHODCALLTYPE Sides() = 0;

 protected:
  ~IShape() = default;
};
QUORV_DECLARE_INTERFACE(IShape, IUnknown, "d2184330-6160-4c12-8cd9-c682cf5e4668");

struct IPolygon : IShape {
  virtual int STDMETHODCALLTYPE Corners() = 0;

 protected:
  ~IPolygon() = default;
};
QUORV_DECLARE_INTERFACE(IPolygon, IShape, "4b5be846-bc23-4b99-bc49-fb0157cc424f");

struct ILabel : IUnknown {
  virtual int STDMETHODCALLTYPE Length() = 0;

 protected:
  ~ILabel() = default;
};
QUORV_DECLARE_INTERFACE(ILabel, IUnknown, "c5305499-f2dd-4273-a703-d91b10cd9e58");

struct INeverImplemented : IUnknown {
 protected:
  ~INeverImplemented() = default;
};
QUORV_DECLARE_INTERFACE(INeverImplemented, IUnknown, "fa413f3f-ad3b-4ac1-936d-bc5dccc0bffc");

// A runtime-style interface, for objects whose identity answers IInspectable.
struct IGadget : IInspectable {
  virtual int STDMETHODCALLTYPE Serial() = 0;

 protected:
  ~IGadget() = default;
};
QUORV_DECLARE_INTERFACE(IGadget, IInspectable, "d804cea8-ca37-491c-9220-95a124601394");

QUORV_INTERFACES_END

namespace comtest {

// Implements IPolygon with its base IShape chained, and ILabel.
class LabelledSquare final
    : public quorv::com::RuntimeClass<quorv::com::ChainInterfaces<IPolygon, IShape>, ILabel> {
 public:
  explicit LabelledSquare(std::atomic<bool>* destroyed = nullptr) : destroyed_(destroyed) { ++live_; }
  ~LabelledSquare() override {
    --live_;
    if (destroyed_ != nullptr) destroyed_->store(true);
  }

  int STDMETHODCALLTYPE Sides() override { return 4; }
  int STDMETHODCALLTYPE Corners() override { return 4; }
  int STDMETHODCALLTYPE Length() override { return 6; }

  static int Live() { return live_.load(); }

 private:
  static inline std::atomic<int> live_{0};
  std::atomic<bool>* destroyed_;
};

// Lists IPolygon without naming its base: like WRL, the helper then does not answer IShape.
class UnchainedSquare final : public quorv::com::RuntimeClass<IPolygon> {
 public:
  int STDMETHODCALLTYPE Sides() override { return 4; }
  int STDMETHODCALLTYPE Corners() override { return 4; }
};

// An object in the shape of an in-process server's: its identity is an IInspectable chain, and it lists
// both options of the helper.
class AgileGadget final
    : public quorv::com::InspectableClass<quorv::com::ChainInterfaces<IGadget, IInspectable>, ILabel,
                                          quorv::com::Agile, quorv::com::WeakReferences> {
 public:
  AgileGadget() { ++live_; }
  ~AgileGadget() override { --live_; }

  int STDMETHODCALLTYPE Serial() override { return 7; }
  int STDMETHODCALLTYPE Length() override { return 6; }

  static int Live() { return live_.load(); }

 private:
  static inline std::atomic<int> live_{0};
};

// The count an object reports, read the usual way: one more reference, then let go of it.
inline ULONG RefCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

}  // namespace comtest
