// The in-process server's surface: the class object, the factory and what every object answers to
// QueryInterface.

#include <gtest/gtest.h>
#include <platform/com.h>
#include <platform/ks_control.h>
#include <platform/mf.h>
#include <platform/testing/table_call.h>

#include <cstddef>
#include <functional>
#include <string>

#include "camera_host.h"
#include "camera_objects.h"
#include "windows_virtual_camera_source/camera_names.h"
#include "windows_virtual_camera_source/class_object.h"

namespace quorv::vcam {
namespace {

using Microsoft::WRL::ComPtr;
using test::CameraHost;
using test::k360p30;
using test::k720p30;
using test::make_block;

// IIDs of interfaces the camera must not answer.
constexpr IID kIidIMFActivate = {
    0x7fee9e9a, 0x4a89, 0x47a6, {0x89, 0x9c, 0xb6, 0xa5, 0x3a, 0x70, 0xfb, 0x67}};
constexpr IID kIidIMFAttributes = {
    0x2cd2d921, 0xc447, 0x44a7, {0xa1, 0x3c, 0x4a, 0xda, 0xbf, 0xc2, 0x47, 0xe3}};

class CameraServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::use_private_object_namespace(); }

  CameraHost host_{make_block(k720p30, {k720p30, k360p30})};
};

TEST_F(CameraServer, ClassObjectChecksItsArgumentsInOrder) {
  struct Case {
    const char* name;
    const CLSID* clsid;
    const IID* iid;
    bool out;
    HRESULT expected;
  };
  const Case cases[] = {
      {"null class id", nullptr, &__uuidof(IClassFactory), true, E_POINTER},
      {"null interface id", &CLSID_VirtualCameraSource, nullptr, true, E_POINTER},
      {"null out pointer", &CLSID_VirtualCameraSource, &__uuidof(IClassFactory), false, E_POINTER},
      {"another class", &__uuidof(IClassFactory), &__uuidof(IClassFactory), true, CLASS_E_CLASSNOTAVAILABLE},
      {"factory asked for a source", &CLSID_VirtualCameraSource, &__uuidof(IMFMediaSource), true,
       E_NOINTERFACE},
      {"factory", &CLSID_VirtualCameraSource, &__uuidof(IClassFactory), true, S_OK},
      {"factory as IUnknown", &CLSID_VirtualCameraSource, &__uuidof(IUnknown), true, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* sentinel = &host_;
    void* object = sentinel;
    EXPECT_EQ(get_class_object(c.clsid, c.iid, c.out ? &object : nullptr), c.expected);
    // A null argument touches nothing; any later failure leaves the out pointer null.
    if (c.out && c.expected != S_OK) {
      EXPECT_EQ(object, c.expected == E_POINTER ? sentinel : nullptr);
    }
    if (c.expected == S_OK) {
      ASSERT_NE(object, nullptr);
      static_cast<IUnknown*>(object)->Release();
    }
  }
}

TEST_F(CameraServer, LockServerCountsNothingAndEveryCallMakesANewFactory) {
  const auto first = test::class_factory();
  const auto second = test::class_factory();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_EQ(first->LockServer(TRUE), S_OK);
  EXPECT_EQ(first->LockServer(FALSE), S_OK);
  EXPECT_EQ(first->LockServer(FALSE), S_OK);
}

TEST_F(CameraServer, CreateInstanceRefusesAggregationAndMakesIndependentSources) {
  const auto factory = test::class_factory();
  ComPtr<IMFMediaSource> source;
  EXPECT_EQ(factory->CreateInstance(nullptr, __uuidof(IMFMediaSource), nullptr), E_POINTER);
  EXPECT_EQ(factory->CreateInstance(factory.Get(), IID_PPV_ARGS(source.GetAddressOf())),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(source, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, __uuidof(IClassFactory),
                                    reinterpret_cast<void**>(source.GetAddressOf())),
            E_NOINTERFACE);
  EXPECT_EQ(source, nullptr);

  const auto first = test::create_source();
  const auto second = test::create_source();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first.Get(), second.Get());
  // Shutting one down leaves the other working.
  EXPECT_EQ(first->Shutdown(), S_OK);
  DWORD characteristics = 0;
  EXPECT_EQ(second->GetCharacteristics(&characteristics), S_OK);
}

// A caller written in C can pass a null interface id wherever the library takes one; each such entry
// point answers E_POINTER, clears an out pointer it was given and hands out nothing.
TEST_F(CameraServer, EveryEntryPointTakingAnInterfaceIdAnswersANullOneWithEPointer) {
  using testing_support::CallTableSlot;
  using testing_support::kNullInterfaceId;
  constexpr std::size_t kQueryInterface = 0;
  // CreateInstance, GetService and Resolve each come first after the three IUnknown methods.
  constexpr std::size_t kFirstOwnMethod = 3;

  const auto factory = test::class_factory();
  const auto source = test::create_source();
  ASSERT_NE(factory, nullptr);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->Start(test::presentation_choosing(source.Get(), 0).Get(), nullptr, nullptr), S_OK);
  const auto stream = test::started_stream(test::take_events(source.Get()));
  ASSERT_NE(stream, nullptr);
  ComPtr<IMFGetService> service;
  ComPtr<IKsControl> source_ks;
  ComPtr<IKsControl> stream_ks;
  ComPtr<IMFSampleAllocatorControl> allocator;
  ComPtr<IWeakReferenceSource> weak_source;
  ComPtr<IWeakReference> weak;
  ASSERT_EQ(source.As(&service), S_OK);
  ASSERT_EQ(source.As(&source_ks), S_OK);
  ASSERT_EQ(stream.As(&stream_ks), S_OK);
  ASSERT_EQ(source.As(&allocator), S_OK);
  ASSERT_EQ(source.As(&weak_source), S_OK);
  ASSERT_EQ(weak_source->GetWeakReference(weak.GetAddressOf()), S_OK);

  const auto query = [&](IUnknown* object) {
    return [object](void** out) { return CallTableSlot(object, kQueryInterface, kNullInterfaceId, out); };
  };
  const struct {
    const char* name;
    std::function<HRESULT(void**)> call;
    // DllGetClassObject checks its three pointers before it touches anything.
    bool clears_out = true;
  } cases[] = {
      {"DllGetClassObject",
       [](void** out) { return get_class_object(&CLSID_VirtualCameraSource, kNullInterfaceId, out); }, false},
      {"IClassFactory::CreateInstance",
       [&](void** out) {
         return CallTableSlot(factory.Get(), kFirstOwnMethod, static_cast<IUnknown*>(nullptr),
                              kNullInterfaceId, out);
       }},
      {"IMFGetService::GetService",
       [&](void** out) {
         return CallTableSlot(service.Get(), kFirstOwnMethod, &__uuidof(IMFMediaSource), kNullInterfaceId,
                              out);
       }},
      {"IWeakReference::Resolve",
       [&](void** out) {
         return CallTableSlot(weak.Get(), kFirstOwnMethod, kNullInterfaceId,
                              reinterpret_cast<IInspectable**>(out));
       }},
      {"factory QueryInterface", query(factory.Get())},
      {"source QueryInterface", query(source.Get())},
      {"source IMFGetService::QueryInterface", query(service.Get())},
      {"source IKsControl::QueryInterface", query(source_ks.Get())},
      {"source IMFSampleAllocatorControl::QueryInterface", query(allocator.Get())},
      {"source IWeakReferenceSource::QueryInterface", query(weak_source.Get())},
      {"IWeakReference::QueryInterface", query(weak.Get())},
      {"stream QueryInterface", query(stream.Get())},
      {"stream IKsControl::QueryInterface", query(stream_ks.Get())},
  };
  const ULONG source_references = source->AddRef() - 1;
  source->Release();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    void* sentinel = &host_;
    void* out = sentinel;
    EXPECT_EQ(c.call(&out), E_POINTER);
    EXPECT_EQ(out, c.clears_out ? nullptr : sentinel);
  }
  EXPECT_EQ(source->AddRef() - 1, source_references) << "no reference was handed out";
  source->Release();
  source->Shutdown();
}

// What QueryInterface hands out, by role: the object's identity, the pointer of its main interface chain,
// an interface of its own with its own table, the free-threaded marshaler, the weak-reference tear-off, or
// nothing.
enum class Answer { Identity, Chain, Own, Marshaler, WeakSource, Refused };

struct InterfaceCase {
  const char* name;
  IID iid;
  Answer answer;
};

void expect_interface_map(IUnknown* object, const IID& chain_iid,
                          std::initializer_list<InterfaceCase> cases) {
  ComPtr<IUnknown> identity;
  ASSERT_EQ(object->QueryInterface(IID_PPV_ARGS(identity.GetAddressOf())), S_OK);
  void* chain = nullptr;
  ASSERT_EQ(object->QueryInterface(chain_iid, &chain), S_OK);
  static_cast<IUnknown*>(chain)->Release();

  for (const InterfaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    void* answered = &chain;
    const HRESULT hr = object->QueryInterface(c.iid, &answered);
    if (c.answer == Answer::Refused) {
      EXPECT_EQ(hr, E_NOINTERFACE);
      EXPECT_EQ(answered, nullptr);
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    auto* unknown = static_cast<IUnknown*>(answered);
    ComPtr<IUnknown> back;
    EXPECT_EQ(unknown->QueryInterface(IID_PPV_ARGS(back.GetAddressOf())), S_OK);
    EXPECT_EQ(back.Get(), identity.Get()) << "every interface leads back to the same identity";
    switch (c.answer) {
      case Answer::Identity:
        EXPECT_EQ(answered, static_cast<void*>(identity.Get()));
        break;
      case Answer::Chain:
        EXPECT_EQ(answered, chain);
        break;
      case Answer::Own:
      case Answer::Marshaler:
        EXPECT_NE(answered, static_cast<void*>(identity.Get()));
        EXPECT_NE(answered, chain);
        break;
      case Answer::WeakSource: {
        ComPtr<IWeakReference> weak;
        ASSERT_EQ(static_cast<IWeakReferenceSource*>(answered)->GetWeakReference(weak.GetAddressOf()), S_OK);
        ComPtr<IInspectable> resolved;
        EXPECT_EQ(weak->Resolve(__uuidof(IInspectable), resolved.GetAddressOf()), S_OK);
        EXPECT_EQ(static_cast<void*>(resolved.Get()), static_cast<void*>(identity.Get()));
        break;
      }
      case Answer::Refused:
        break;
    }
    unknown->Release();
  }

  void* untouched = &chain;
  EXPECT_EQ(object->QueryInterface(__uuidof(IUnknown), nullptr), E_POINTER);
  EXPECT_EQ(untouched, &chain);
}

constexpr InterfaceCase kEveryObject[] = {
    {"IInspectable", __uuidof(IInspectable), Answer::Identity},
    {"IAgileObject", __uuidof(IAgileObject), Answer::Identity},
    {"IMarshal", __uuidof(IMarshal), Answer::Marshaler},
    {"IWeakReferenceSource", __uuidof(IWeakReferenceSource), Answer::WeakSource},
    {"IMFActivate", kIidIMFActivate, Answer::Refused},
    {"IMFAttributes", kIidIMFAttributes, Answer::Refused},
};

TEST_F(CameraServer, FactoryInterfaceMap) {
  const auto factory = test::class_factory();
  for (const auto& c : kEveryObject) expect_interface_map(factory.Get(), __uuidof(IClassFactory), {c});
  expect_interface_map(factory.Get(), __uuidof(IClassFactory),
                       {{"IClassFactory", __uuidof(IClassFactory), Answer::Chain},
                        {"IMFMediaSource", __uuidof(IMFMediaSource), Answer::Refused}});
}

TEST_F(CameraServer, SourceInterfaceMap) {
  const auto source = test::create_source();
  ASSERT_NE(source, nullptr);
  for (const auto& c : kEveryObject) expect_interface_map(source.Get(), __uuidof(IMFMediaSource2), {c});
  expect_interface_map(source.Get(), __uuidof(IMFMediaSource2),
                       {{"IMFMediaSource2", __uuidof(IMFMediaSource2), Answer::Chain},
                        {"IMFMediaSourceEx", __uuidof(IMFMediaSourceEx), Answer::Chain},
                        {"IMFMediaSource", __uuidof(IMFMediaSource), Answer::Chain},
                        {"IMFMediaEventGenerator", __uuidof(IMFMediaEventGenerator), Answer::Chain},
                        {"IMFGetService", __uuidof(IMFGetService), Answer::Own},
                        {"IKsControl", __uuidof(IKsControl), Answer::Own},
                        {"IMFSampleAllocatorControl", __uuidof(IMFSampleAllocatorControl), Answer::Own},
                        {"IMFMediaStream", __uuidof(IMFMediaStream), Answer::Refused},
                        {"IClassFactory", __uuidof(IClassFactory), Answer::Refused}});
  source->Shutdown();
}

TEST_F(CameraServer, StreamInterfaceMap) {
  const auto source = test::create_source();
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->Start(test::presentation_choosing(source.Get(), 0).Get(), nullptr, nullptr), S_OK);
  const auto stream = test::started_stream(test::take_events(source.Get()));
  ASSERT_NE(stream, nullptr);
  for (const auto& c : kEveryObject) expect_interface_map(stream.Get(), __uuidof(IMFMediaStream2), {c});
  expect_interface_map(stream.Get(), __uuidof(IMFMediaStream2),
                       {{"IMFMediaStream2", __uuidof(IMFMediaStream2), Answer::Chain},
                        {"IMFMediaStream", __uuidof(IMFMediaStream), Answer::Chain},
                        {"IMFMediaEventGenerator", __uuidof(IMFMediaEventGenerator), Answer::Chain},
                        {"IKsControl", __uuidof(IKsControl), Answer::Own},
                        {"IMFMediaSource", __uuidof(IMFMediaSource), Answer::Refused},
                        {"IMFGetService", __uuidof(IMFGetService), Answer::Refused}});
  source->Shutdown();
}

TEST_F(CameraServer, EveryInterfaceSharesTheObjectsOneReferenceCount) {
  const auto source = test::create_source();
  ASSERT_NE(source, nullptr);
  ComPtr<IKsControl> ks;
  ComPtr<IMFGetService> service;
  ASSERT_EQ(source.As(&ks), S_OK);
  ASSERT_EQ(source.As(&service), S_OK);
  const ULONG base = source->AddRef();
  EXPECT_EQ(ks->AddRef(), base + 1);
  EXPECT_EQ(service->AddRef(), base + 2);
  EXPECT_EQ(source->Release(), base + 1);
  EXPECT_EQ(ks->Release(), base);
  EXPECT_EQ(service->Release(), base - 1);
  source->Shutdown();
}

TEST_F(CameraServer, InspectableAnswersAreEmpty) {
  const auto source = test::create_source();
  ASSERT_NE(source, nullptr);
  ComPtr<IInspectable> inspectable;
  ASSERT_EQ(source.As(&inspectable), S_OK);
  ULONG count = 7;
  IID* iids = &const_cast<IID&>(kIidIMFActivate);
  EXPECT_EQ(inspectable->GetIids(&count, &iids), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(iids, nullptr);
  HSTRING name = reinterpret_cast<HSTRING>(&count);
  EXPECT_EQ(inspectable->GetRuntimeClassName(&name), S_OK);
  EXPECT_EQ(name, nullptr);
  TrustLevel trust = FullTrust;
  EXPECT_EQ(inspectable->GetTrustLevel(&trust), S_OK);
  EXPECT_EQ(trust, BaseTrust);
  EXPECT_EQ(inspectable->GetIids(nullptr, &iids), E_POINTER);
  EXPECT_EQ(inspectable->GetRuntimeClassName(nullptr), E_POINTER);
  EXPECT_EQ(inspectable->GetTrustLevel(nullptr), E_POINTER);
  source->Shutdown();
}

TEST_F(CameraServer, KernelStreamingCallsFindNoSetOnSourceAndStream) {
  const auto source = test::create_source();
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->Start(test::presentation_choosing(source.Get(), 0).Get(), nullptr, nullptr), S_OK);
  const auto stream = test::started_stream(test::take_events(source.Get()));
  ASSERT_NE(stream, nullptr);
  ComPtr<IKsControl> controls[2];
  ASSERT_EQ(source.As(&controls[0]), S_OK);
  ASSERT_EQ(stream.As(&controls[1]), S_OK);
  // A camera-control property set as an application would ask for it, and no arguments at all.
  KSPROPERTY property{};
  property.Set = {0xc6e13370, 0x30ac, 0x11d0, {0xa1, 0x8c, 0x00, 0xa0, 0xc9, 0x11, 0x89, 0x56}};
  ULONG value = 0;
  ULONG returned = 0;
  for (const auto& control : controls) {
    EXPECT_EQ(control->KsProperty(&property, sizeof(property), &value, sizeof(value), &returned),
              static_cast<HRESULT>(0x80070492));
    EXPECT_EQ(control->KsProperty(nullptr, 0, nullptr, 0, nullptr), static_cast<HRESULT>(0x80070492));
    EXPECT_EQ(control->KsMethod(&property, sizeof(property), nullptr, 0, &returned),
              static_cast<HRESULT>(0x80070492));
    EXPECT_EQ(control->KsEvent(nullptr, 0, nullptr, 0, nullptr), static_cast<HRESULT>(0x80070492));
  }
  source->Shutdown();
}

}  // namespace
}  // namespace quorv::vcam
