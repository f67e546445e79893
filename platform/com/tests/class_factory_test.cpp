// IClassFactory in the shape an in-process server writes it, built against both declarations: the factory
// makes a fresh object per call, refuses aggregation, and answers as a COM object.

#include <gtest/gtest.h>

#include "platform/com.h"
#include "platform/com_object.h"
#include "test_objects.h"

namespace {

using comtest::LabelledSquare;
using Microsoft::WRL::ComPtr;

class SquareFactory final : public quorv::com::RuntimeClass<IClassFactory> {
 public:
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    if (ppvObject == nullptr) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
    ComPtr<LabelledSquare> square = quorv::com::Make<LabelledSquare>();
    if (!square) return E_OUTOFMEMORY;
    return static_cast<IPolygon*>(square.Get())->QueryInterface(riid, ppvObject);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

TEST(ClassFactory, MakesAFreshObjectPerCallAndRefusesAggregation) {
  const int live_before = LabelledSquare::Live();
  ComPtr<IClassFactory> factory = quorv::com::Make<SquareFactory>();
  ComPtr<IUnknown> same;
  ASSERT_EQ(factory.As(&same), S_OK);

  ComPtr<ILabel> first;
  ComPtr<ILabel> second;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_PPV_ARGS(first.GetAddressOf())), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_PPV_ARGS(second.GetAddressOf())), S_OK);
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_EQ(LabelledSquare::Live(), live_before + 2);

  ComPtr<IUnknown> aggregated;
  EXPECT_EQ(factory->CreateInstance(same.Get(), IID_PPV_ARGS(aggregated.GetAddressOf())),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(aggregated, nullptr);
  ComPtr<INeverImplemented> unknown;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_PPV_ARGS(unknown.GetAddressOf())), E_NOINTERFACE);
  EXPECT_EQ(LabelledSquare::Live(), live_before + 2) << "a failed query frees the new object";

  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
}

}  // namespace
