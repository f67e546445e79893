// What the helper's options answer for an object: its identity for IUnknown, IInspectable and
// IAgileObject, and IMarshal through the free-threaded marshaler that the object aggregates, which keeps
// the object's identity and reference count.

#include <gtest/gtest.h>

#include "platform/com.h"
#include "platform/com_object.h"
#include "test_objects.h"

namespace {

using comtest::AgileGadget;
using comtest::RefCount;
using Microsoft::WRL::ComPtr;

class AgileObjectTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(AgileGadget::Live(), live_before_) << "a test object leaked"; }

  // The pointer QueryInterface hands out for `iid`, with its reference let go at once.
  static void* Answer(IUnknown* object, REFIID iid) {
    void* answer = nullptr;
    EXPECT_EQ(object->QueryInterface(iid, &answer), S_OK);
    if (answer != nullptr) static_cast<IUnknown*>(answer)->Release();
    return answer;
  }

  int live_before_ = AgileGadget::Live();
};

TEST_F(AgileObjectTest, IdentityAnswersIUnknownIInspectableAndIAgileObject) {
  ComPtr<AgileGadget> gadget = quorv::com::Make<AgileGadget>();
  IUnknown* identity = static_cast<IGadget*>(gadget.Get());
  const IID kIdentityIids[] = {__uuidof(IUnknown), __uuidof(IInspectable), __uuidof(IAgileObject),
                               __uuidof(IGadget)};
  for (const IID& iid : kIdentityIids) {
    EXPECT_EQ(Answer(identity, iid), identity);
    EXPECT_EQ(Answer(static_cast<ILabel*>(gadget.Get()), iid), identity) << "asked through another interface";
  }
  EXPECT_EQ(RefCount(identity), 1u);

  ComPtr<IInspectable> inspectable;
  ASSERT_EQ(gadget.As(&inspectable), S_OK);
  ULONG count = 1;
  IID* iids = reinterpret_cast<IID*>(&count);
  EXPECT_EQ(inspectable->GetIids(&count, &iids), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(iids, nullptr);
  HSTRING name = reinterpret_cast<HSTRING>(&count);
  EXPECT_EQ(inspectable->GetRuntimeClassName(&name), S_OK);
  EXPECT_EQ(name, nullptr) << "the empty string";
  TrustLevel trust = FullTrust;
  EXPECT_EQ(inspectable->GetTrustLevel(&trust), S_OK);
  EXPECT_EQ(trust, BaseTrust);
  EXPECT_EQ(inspectable->GetIids(nullptr, &iids), E_POINTER);
  EXPECT_EQ(inspectable->GetRuntimeClassName(nullptr), E_POINTER);
  EXPECT_EQ(inspectable->GetTrustLevel(nullptr), E_POINTER);
}

TEST_F(AgileObjectTest, IMarshalComesFromTheFreeThreadedMarshalerAndLeadsBackToTheObject) {
  ComPtr<AgileGadget> gadget = quorv::com::Make<AgileGadget>();
  IUnknown* identity = static_cast<IGadget*>(gadget.Get());

  ComPtr<IMarshal> marshal;
  ASSERT_EQ(gadget.As(&marshal), S_OK);
  ASSERT_NE(marshal, nullptr);
  EXPECT_NE(static_cast<void*>(marshal.Get()), static_cast<void*>(identity)) << "the marshaler's own table";
  EXPECT_EQ(RefCount(identity), 2u) << "the marshaler's IMarshal counts on the object";

  ComPtr<IMarshal> again;
  ASSERT_EQ(gadget.As(&again), S_OK);
  EXPECT_EQ(again.Get(), marshal.Get()) << "one marshaler for the object's life";

  EXPECT_EQ(Answer(marshal.Get(), __uuidof(IUnknown)), identity);
  EXPECT_EQ(Answer(marshal.Get(), __uuidof(ILabel)), static_cast<void*>(static_cast<ILabel*>(gadget.Get())));
  EXPECT_EQ(Answer(marshal.Get(), __uuidof(IMarshal)), static_cast<void*>(marshal.Get()));

  again.Reset();
  gadget.Reset();
  EXPECT_EQ(AgileGadget::Live(), live_before_ + 1) << "IMarshal keeps the object alive";
  EXPECT_EQ(marshal.Reset(), 0u);
}

TEST_F(AgileObjectTest, AnObjectWithoutOptionsAnswersNeitherIAgileObjectNorIMarshal) {
  ComPtr<comtest::LabelledSquare> square = quorv::com::Make<comtest::LabelledSquare>();
  for (const IID& iid : {__uuidof(IAgileObject), __uuidof(IMarshal), __uuidof(IWeakReferenceSource)}) {
    void* answer = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(static_cast<IPolygon*>(square.Get())->QueryInterface(iid, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
  }
}

}  // namespace
