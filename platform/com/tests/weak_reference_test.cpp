// Weak references of objects that list quorv::com::WeakReferences: they resolve to the object while
// anything holds it, to null once nothing does, and never change the object's strong count.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/com.h"
#include "platform/com_object.h"
#include "test_objects.h"

namespace {

using comtest::AgileGadget;
using comtest::RefCount;
using Microsoft::WRL::ComPtr;

ComPtr<IWeakReference> WeakReferenceTo(IUnknown* object) {
  ComPtr<IWeakReferenceSource> source;
  EXPECT_EQ(object->QueryInterface(IID_PPV_ARGS(source.GetAddressOf())), S_OK);
  ComPtr<IWeakReference> weak;
  if (source) {
    EXPECT_EQ(source->GetWeakReference(weak.GetAddressOf()), S_OK);
  }
  return weak;
}

TEST(WeakReference, TheSourceIsATearOffThatSharesTheObjectsIdentityAndCount) {
  ComPtr<AgileGadget> gadget = quorv::com::Make<AgileGadget>();
  IUnknown* identity = static_cast<IGadget*>(gadget.Get());
  ComPtr<IWeakReferenceSource> source;
  ASSERT_EQ(gadget.As(&source), S_OK);
  EXPECT_NE(static_cast<void*>(source.Get()), static_cast<void*>(identity));
  ComPtr<IUnknown> back;
  ASSERT_EQ(source.As(&back), S_OK);
  EXPECT_EQ(back.Get(), identity);
  EXPECT_EQ(RefCount(identity), 3u) << "the gadget, the source and the IUnknown asked through it";
}

TEST(WeakReference, ResolvesWhileTheObjectLivesAndToNullAfterTheLastRelease) {
  const int live_before = AgileGadget::Live();
  ComPtr<AgileGadget> gadget = quorv::com::Make<AgileGadget>();
  IUnknown* identity = static_cast<IGadget*>(gadget.Get());
  ComPtr<IWeakReference> weak = WeakReferenceTo(identity);
  ASSERT_NE(weak, nullptr);
  EXPECT_EQ(RefCount(identity), 1u) << "a weak reference holds no strong one";

  ComPtr<ILabel> label;
  ASSERT_EQ(weak->Resolve(label.GetAddressOf()), S_OK);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Length(), 6);
  EXPECT_EQ(RefCount(identity), 2u);

  IInspectable* never = reinterpret_cast<IInspectable*>(0x1);
  EXPECT_EQ(weak->Resolve(__uuidof(INeverImplemented), &never), E_NOINTERFACE);
  EXPECT_EQ(never, nullptr);
  EXPECT_EQ(RefCount(identity), 2u);

  label.Reset();
  EXPECT_EQ(gadget.Reset(), 0u);
  EXPECT_EQ(AgileGadget::Live(), live_before);

  ComPtr<IGadget> gone;
  EXPECT_EQ(weak->Resolve(gone.GetAddressOf()), S_OK);
  EXPECT_EQ(gone, nullptr);
}

TEST(WeakReference, CountsStayExactWhileReferencesComeAndGoOnManyThreads) {
  ComPtr<AgileGadget> gadget = quorv::com::Make<AgileGadget>();
  IUnknown* identity = static_cast<IGadget*>(gadget.Get());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([identity] {
      for (int i = 0; i < 2000; ++i) {
        ComPtr<IWeakReference> weak = WeakReferenceTo(identity);
        ComPtr<IGadget> strong;
        ASSERT_EQ(weak->Resolve(strong.GetAddressOf()), S_OK);
        ASSERT_NE(strong, nullptr);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(RefCount(identity), 1u);
}

}  // namespace
