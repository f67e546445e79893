#include "platform/com_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "platform/testing/table_call.h"

#include "test_objects.h"

namespace {

using comtest::LabelledSquare;
using comtest::RefCount;
using comtest::UnchainedSquare;
using Microsoft::WRL::ComPtr;

class ComObjectTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(LabelledSquare::Live(), live_before_) << "a test object leaked"; }

  int live_before_ = LabelledSquare::Live();
};

struct QueryCase {
  const char* name;
  IID iid;
  // Where the answer must point for the call to be honest, computed from the object.
  void* (*expected)(LabelledSquare*);
};

const QueryCase kQueryCases[] = {
    {"IUnknown comes from the first listed chain", __uuidof(IUnknown),
     [](LabelledSquare* s) -> void* { return static_cast<IUnknown*>(static_cast<IPolygon*>(s)); }},
    {"the listed interface", __uuidof(IPolygon),
     [](LabelledSquare* s) -> void* { return static_cast<IPolygon*>(s); }},
    {"a base of the listed interface", __uuidof(IShape),
     [](LabelledSquare* s) -> void* { return static_cast<IShape*>(static_cast<IPolygon*>(s)); }},
    {"the second listed interface", __uuidof(ILabel),
     [](LabelledSquare* s) -> void* { return static_cast<ILabel*>(s); }},
    {"an interface it does not implement", __uuidof(INeverImplemented),
     [](LabelledSquare*) -> void* { return nullptr; }},
};

TEST_F(ComObjectTest, QueryInterfaceAnswersEveryInterfaceOfItsChainsAndNothingElse) {
  ComPtr<LabelledSquare> square = quorv::com::Make<LabelledSquare>();
  IPolygon* polygon = square.Get();
  for (const QueryCase& c : kQueryCases) {
    SCOPED_TRACE(c.name);
    void* expected = c.expected(square.Get());
    void* answer = reinterpret_cast<void*>(0x1);  // must be overwritten, also on failure
    const ULONG refs_before = RefCount(polygon);

    const HRESULT hr = polygon->QueryInterface(c.iid, &answer);

    EXPECT_EQ(answer, expected);
    if (expected != nullptr) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(RefCount(polygon), refs_before + 1) << "a successful query hands out a reference";
      static_cast<IUnknown*>(answer)->Release();
    } else {
      EXPECT_EQ(hr, E_NOINTERFACE);
      EXPECT_EQ(RefCount(polygon), refs_before);
    }
  }
}

TEST_F(ComObjectTest, ABaseThatIsNotChainedIsNotAnswered) {
  ComPtr<UnchainedSquare> square = quorv::com::Make<UnchainedSquare>();
  ComPtr<IShape> shape;
  EXPECT_EQ(square.As(&shape), E_NOINTERFACE);
  EXPECT_EQ(shape, nullptr);
  ComPtr<IPolygon> polygon;
  EXPECT_EQ(square.As(&polygon), S_OK);
  EXPECT_EQ(RefCount(square.Get()), 2u);
}

TEST_F(ComObjectTest, IUnknownIsTheSameFromEveryInterface) {
  ComPtr<LabelledSquare> square = quorv::com::Make<LabelledSquare>();
  ComPtr<IUnknown> from_polygon;
  ComPtr<IUnknown> from_label;
  ASSERT_EQ(static_cast<IPolygon*>(square.Get())->QueryInterface(IID_PPV_ARGS(from_polygon.GetAddressOf())),
            S_OK);
  ASSERT_EQ(static_cast<ILabel*>(square.Get())->QueryInterface(IID_PPV_ARGS(from_label.GetAddressOf())),
            S_OK);
  EXPECT_EQ(from_polygon.Get(), from_label.Get());
}

TEST_F(ComObjectTest, QueryInterfaceWithoutAnOutPointerIsRejected) {
  ComPtr<LabelledSquare> square = quorv::com::Make<LabelledSquare>();
  IPolygon* polygon = square.Get();
  EXPECT_EQ(polygon->QueryInterface(__uuidof(IShape), nullptr), E_POINTER);
  EXPECT_EQ(RefCount(polygon), 1u);
}

// A caller written in C can pass a null interface id; every interface of an object, its weak-reference
// tear-off and the weak reference itself answer E_POINTER, clear the out pointer and count nothing.
TEST_F(ComObjectTest, ANullInterfaceIdIsRejectedByEveryTableThatTakesOne) {
  using quorv::testing_support::CallTableSlot;
  using quorv::testing_support::kNullInterfaceId;
  constexpr std::size_t kQueryInterface = 0;
  constexpr std::size_t kResolve = 3;

  ComPtr<LabelledSquare> square = quorv::com::Make<LabelledSquare>();
  ComPtr<comtest::AgileGadget> gadget = quorv::com::Make<comtest::AgileGadget>();
  ComPtr<IWeakReferenceSource> weak_source;
  ASSERT_EQ(gadget.As(&weak_source), S_OK);
  ComPtr<IWeakReference> weak;
  ASSERT_EQ(weak_source->GetWeakReference(weak.GetAddressOf()), S_OK);
  IUnknown* gadget_identity = static_cast<IGadget*>(gadget.Get());
  const ULONG square_refs = RefCount(static_cast<IPolygon*>(square.Get()));
  const ULONG gadget_refs = RefCount(gadget_identity);

  const struct {
    const char* name;
    void* table;
    std::size_t slot;
  } cases[] = {
      {"first listed chain", static_cast<IPolygon*>(square.Get()), kQueryInterface},
      {"second listed interface", static_cast<ILabel*>(square.Get()), kQueryInterface},
      {"inspectable identity", static_cast<IGadget*>(gadget.Get()), kQueryInterface},
      {"weak-reference tear-off", weak_source.Get(), kQueryInterface},
      {"weak reference", weak.Get(), kQueryInterface},
      {"weak reference resolving", weak.Get(), kResolve},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    void* out = reinterpret_cast<void*>(0x1);  // must be cleared
    EXPECT_EQ(CallTableSlot(c.table, c.slot, kNullInterfaceId, &out), E_POINTER);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(RefCount(static_cast<IPolygon*>(square.Get())), square_refs);
  EXPECT_EQ(RefCount(gadget_identity), gadget_refs);
}

TEST_F(ComObjectTest, LastReleaseThroughAnyInterfaceDestroysTheObject) {
  std::atomic<bool> destroyed{false};
  ILabel* label = quorv::com::Make<LabelledSquare>(&destroyed).Detach();
  EXPECT_EQ(LabelledSquare::Live(), live_before_ + 1);

  IShape* shape = nullptr;
  ASSERT_EQ(label->QueryInterface(IID_PPV_ARGS(&shape)), S_OK);
  EXPECT_EQ(label->Release(), 1u);
  EXPECT_FALSE(destroyed.load());
  EXPECT_EQ(shape->Sides(), 4);

  EXPECT_EQ(shape->Release(), 0u);
  EXPECT_TRUE(destroyed.load());
}

TEST_F(ComObjectTest, ReferencesFromManyThreadsBalance) {
  ComPtr<IPolygon> shared = quorv::com::Make<LabelledSquare>();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 10000; ++i) {
        ComPtr<IPolygon> copy = shared;
        ComPtr<IShape> base;
        ASSERT_EQ(copy.As(&base), S_OK);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(RefCount(shared.Get()), 1u);
}

}  // namespace
