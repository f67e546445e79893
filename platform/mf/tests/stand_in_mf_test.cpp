// What only the stand-in can show: its startup count, scripted failures, live-object counts and the reader
// rule of its event queues.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mf_test_support.h"
#include "platform/com_object.h"
#include "platform/mf.h"
#include "platform/sim/call_script.h"
#include "platform/sim/mf_control.h"

namespace {

using namespace mf_testing;

class NeverCalled final : public quorv::com::RuntimeClass<IMFAsyncCallback> {
 public:
  HRESULT STDMETHODCALLTYPE GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
  // Reaching this means the queue delivered to a reader it had to release at shutdown; the failure
  // is recorded but the test goes on.
  HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult*) override {
    ADD_FAILURE() << "a callback dropped at shutdown was called";
    return S_OK;
  }
};

class StandInMF : public testing::Test {
 protected:
  void SetUp() override { live_before_ = winsim::CountLiveMFObjects(); }
  void TearDown() override {
    // Clearing here keeps a script that a test set but never triggered from reaching the next
    // test.
    winsim::ClearCallScripts();
    EXPECT_EQ(winsim::CountLiveMFObjects(), live_before_) << "stand-in objects leaked";
  }

 private:
  // Compared whole with operator==, so every category of object must be back to its SetUp value.
  winsim::MFLiveObjects live_before_;
};

// Startup is reference counted, so two MFStartup calls need two MFShutdown calls before the
// platform counts as stopped again.
TEST_F(StandInMF, StartupCountGatesWhatNeedsAStartedPlatform) {
  const int before = winsim::MediaFoundationStartupCount();
  ASSERT_EQ(before, 0);
  EXPECT_EQ(winsim::detail::RequireStartedPlatform(), MF_E_PLATFORM_NOT_INITIALIZED);
  ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
  ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
  EXPECT_EQ(winsim::MediaFoundationStartupCount(), 2);
  EXPECT_EQ(winsim::detail::RequireStartedPlatform(), S_OK);
  EXPECT_EQ(MFShutdown(), S_OK);
  // One of two shutdowns leaves the count at 1, so the platform still counts as started.
  EXPECT_EQ(winsim::detail::RequireStartedPlatform(), S_OK);
  EXPECT_EQ(MFShutdown(), S_OK);
  EXPECT_EQ(winsim::detail::RequireStartedPlatform(), MF_E_PLATFORM_NOT_INITIALIZED);
  // A shutdown at count 0 still returns S_OK, and the next line shows the count stays at 0.
  EXPECT_EQ(MFShutdown(), S_OK);
  EXPECT_EQ(winsim::MediaFoundationStartupCount(), 0) << "an unbalanced shutdown must not go below zero";
  // A version value other than MF_VERSION is refused, and the check below shows the refusal leaves
  // the count untouched.
  EXPECT_EQ(MFStartup(0x10, MFSTARTUP_FULL), MF_E_BAD_STARTUP_VERSION);
  EXPECT_EQ(winsim::MediaFoundationStartupCount(), 0);
}

TEST_F(StandInMF, ACreationScriptedToFailOrToSucceedWithoutAnObjectHandsOutNothing) {
  constexpr HRESULT kError = E_OUTOFMEMORY;
  struct Case {
    const char* operation;
    std::function<HRESULT(IUnknown**)> create;
  };
  // Each creator is wrapped to take IUnknown** so that one loop can drive them all; MFStartup has
  // no out pointer, so object stays null for it.
  const Case cases[] = {
      {"MFCreateAttributes",
       [](IUnknown** out) { return MFCreateAttributes(reinterpret_cast<IMFAttributes**>(out), 1); }},
      {"MFCreateMediaType",
       [](IUnknown** out) { return MFCreateMediaType(reinterpret_cast<IMFMediaType**>(out)); }},
      {"MFCreateSample", [](IUnknown** out) { return MFCreateSample(reinterpret_cast<IMFSample**>(out)); }},
      {"MFCreateMemoryBuffer",
       [](IUnknown** out) { return MFCreateMemoryBuffer(8, reinterpret_cast<IMFMediaBuffer**>(out)); }},
      {"MFCreateAlignedMemoryBuffer",
       [](IUnknown** out) {
         return MFCreateAlignedMemoryBuffer(8, 15, reinterpret_cast<IMFMediaBuffer**>(out));
       }},
      {"MFStartup", [](IUnknown**) { return MFStartup(MF_VERSION, MFSTARTUP_FULL); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // Scripts the operation named by the case to return kError.
    winsim::FailCall(c.operation, static_cast<std::uint32_t>(kError));
    IUnknown* object = nullptr;
    EXPECT_EQ(c.create(&object), kError);
    EXPECT_EQ(object, nullptr);
  }
  // The scripted MFStartup failure did not raise the startup count.
  EXPECT_EQ(winsim::MediaFoundationStartupCount(), 0);
  // Success without the object: the out pointer is cleared, whatever it held.
  for (const Case& c : cases) {
    // MFStartup is skipped because it has no object to withhold.
    if (std::string(c.operation) == "MFStartup") continue;
    SCOPED_TRACE(std::string(c.operation) + " without an object");
    winsim::SucceedWithoutObject(c.operation);
    int held = 0;
    IUnknown* object = reinterpret_cast<IUnknown*>(&held);
    EXPECT_EQ(c.create(&object), S_OK);
    EXPECT_EQ(object, nullptr);
  }
}

TEST_F(StandInMF, AMethodScriptedToFailChangesNothing) {
  constexpr HRESULT kError = E_FAIL;
  ComPtr<IMFSample> sample;
  ASSERT_EQ(MFCreateSample(sample.GetAddressOf()), S_OK);
  ComPtr<IMFMediaBuffer> buffer = BufferHolding("abc");
  // The sample is targeted through its IMFAttributes pointer; that same target is used below for
  // IMFSample::AddBuffer.
  const auto target = winsim::TargetOf(static_cast<IMFAttributes*>(sample.Get()));

  winsim::FailCall("IMFAttributes::SetUINT32", static_cast<std::uint32_t>(kError), {.target = target});
  EXPECT_EQ(sample->SetUINT32(MFSampleExtension_CleanPoint, 1), kError);
  UINT32 clean_point = 0;
  // The failed set left the key absent rather than half written.
  EXPECT_EQ(sample->GetUINT32(MFSampleExtension_CleanPoint, &clean_point), MF_E_ATTRIBUTENOTFOUND);

  // Wine's sample dereferences a null buffer; the stand-in refuses it and adds nothing.
  EXPECT_EQ(sample->AddBuffer(nullptr), E_INVALIDARG);
  winsim::FailCall("IMFSample::AddBuffer", static_cast<std::uint32_t>(kError), {.target = target});
  EXPECT_EQ(sample->AddBuffer(buffer.Get()), kError);
  // Seeded with 9 so that a count which was never written would show up.
  DWORD count = 9;
  EXPECT_EQ(sample->GetBufferCount(&count), S_OK);
  EXPECT_EQ(count, 0u);

  winsim::FailCall("IMFMediaBuffer::Lock", static_cast<std::uint32_t>(kError),
                   {.target = winsim::TargetOf(buffer.Get())});
  BYTE* data = nullptr;
  EXPECT_EQ(buffer->Lock(&data, nullptr, nullptr), kError);
  // E_UNEXPECTED from Unlock shows the failed Lock left no lock outstanding.
  EXPECT_EQ(buffer->Unlock(), E_UNEXPECTED) << "a failed Lock took no lock";

  // A buffer that cannot be read fails the join and leaves the sample's buffers as they were.
  ASSERT_EQ(sample->AddBuffer(buffer.Get()), S_OK);
  // The same buffer is added twice, so the join below has to Lock it.
  ASSERT_EQ(sample->AddBuffer(buffer.Get()), S_OK);
  winsim::FailCall("IMFMediaBuffer::Lock", static_cast<std::uint32_t>(kError),
                   {.target = winsim::TargetOf(buffer.Get())});
  ComPtr<IMFMediaBuffer> joined;
  EXPECT_EQ(sample->ConvertToContiguousBuffer(joined.GetAddressOf()), kError);
  EXPECT_FALSE(joined);
  EXPECT_EQ(sample->GetBufferCount(&count), S_OK);
  EXPECT_EQ(count, 2u);
}

// MFSetAttributeSize is recorded as a single IMFAttributes::SetUINT64 call on the media type,
// because width and height are packed into one UINT64.
TEST_F(StandInMF, CallsAreRecordedAgainstTheirObject) {
  ComPtr<IMFMediaType> type;
  ASSERT_EQ(MFCreateMediaType(type.GetAddressOf()), S_OK);
  // Recording covers only the span between Start and Stop, so the MFCreateMediaType call above is
  // not among the recorded calls.
  winsim::StartRecordingCalls();
  ASSERT_EQ(MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, 64, 32), S_OK);
  winsim::StopRecordingCalls();
  const auto calls = winsim::RecordedCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].operation, "IMFAttributes::SetUINT64");
  EXPECT_EQ(calls[0].target, winsim::TargetOf(static_cast<IMFAttributes*>(type.Get())));
}

TEST_F(StandInMF, LiveCountsFollowEveryObjectUntilItsLastRelease) {
  const winsim::MFLiveObjects before = winsim::CountLiveMFObjects();
  ComPtr<IMFSample> sample;
  ComPtr<IMFMediaType> type;
  ComPtr<IMFAttributes> attributes;
  ASSERT_EQ(MFCreateSample(sample.GetAddressOf()), S_OK);
  ASSERT_EQ(MFCreateMediaType(type.GetAddressOf()), S_OK);
  ASSERT_EQ(MFCreateAttributes(attributes.GetAddressOf(), 0), S_OK);
  // The BufferHolding temporaries are released at the end of each statement, so only the sample
  // keeps these two buffers alive.
  ASSERT_EQ(sample->AddBuffer(BufferHolding("ab").Get()), S_OK);
  ASSERT_EQ(sample->AddBuffer(BufferHolding("cd").Get()), S_OK);
  winsim::MFLiveObjects expected = before;
  expected.samples += 1;
  expected.media_types += 1;
  expected.attribute_stores += 1;
  expected.memory_buffers += 2;
  EXPECT_EQ(winsim::CountLiveMFObjects(), expected);

  ComPtr<IMFMediaBuffer> joined;
  ASSERT_EQ(sample->ConvertToContiguousBuffer(joined.GetAddressOf()), S_OK);
  // Two buffers go to one: the sample now holds the joined buffer in place of the two it had, a
  // net change of 2 to 1.
  expected.memory_buffers -= 1;  // two joined into one
  EXPECT_EQ(winsim::CountLiveMFObjects(), expected);
  // Two references: the caller's joined pointer and the sample's own.
  EXPECT_EQ(RefCountOf(joined.Get()), 2u);
  EXPECT_EQ(RefCountOf(sample.Get()), 1u);
}

TEST_F(StandInMF, ScriptedFailuresComeBackAndQueueNothing) {
  constexpr HRESULT kError = E_OUTOFMEMORY;
  winsim::FailCall("MFCreateEventQueue", static_cast<std::uint32_t>(kError));
  ComPtr<IMFMediaEventQueue> queue;
  EXPECT_EQ(MFCreateEventQueue(queue.GetAddressOf()), kError);
  // Made without clearing scripts, this succeeds, so a FailCall script fires once and is then used
  // up.
  ASSERT_EQ(MFCreateEventQueue(queue.GetAddressOf()), S_OK);

  winsim::FailCall("IMFMediaEventQueue::QueueEventParamVar", static_cast<std::uint32_t>(kError),
                   {.target = winsim::TargetOf(queue.Get())});
  EXPECT_EQ(queue->QueueEventParamVar(MEStreamStarted, GUID_NULL, S_OK, nullptr), kError);
  ComPtr<IMFMediaEvent> event;
  // The failed QueueEventParamVar added nothing, so a no-wait read finds the queue empty.
  EXPECT_EQ(queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.GetAddressOf()), MF_E_NO_EVENTS_AVAILABLE);

  winsim::FailCall("MFCreateStreamDescriptor", static_cast<std::uint32_t>(kError));
  ComPtr<IMFMediaType> type;
  ASSERT_EQ(MFCreateMediaType(type.GetAddressOf()), S_OK);
  IMFMediaType* types[] = {type.Get()};
  ComPtr<IMFStreamDescriptor> stream;
  EXPECT_EQ(MFCreateStreamDescriptor(0, 1, types, stream.GetAddressOf()), kError);
  EXPECT_EQ(queue->Shutdown(), S_OK);
}

// A waiting asynchronous reader owns the queue: a blocking read would never see an event.
TEST_F(StandInMF, AWaitingReaderShutsOutGetEventAndIsDroppedAtShutdown) {
  ComPtr<IMFMediaEventQueue> queue;
  ASSERT_EQ(MFCreateEventQueue(queue.GetAddressOf()), S_OK);
  auto reader = quorv::com::Make<NeverCalled>();
  // NeverCalled waits on the queue as its asynchronous reader.
  ASSERT_EQ(queue->BeginGetEvent(reader.Get(), nullptr), S_OK);
  ComPtr<IMFMediaEvent> event;
  // While that reader waits, a blocking-style GetEvent is refused outright.
  EXPECT_EQ(queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.GetAddressOf()), MF_E_MULTIPLE_SUBSCRIBERS);
  EXPECT_EQ(RefCountOf(reader.Get()), 2u) << "the queue holds the waiting callback";
  ASSERT_EQ(queue->Shutdown(), S_OK);
  // Shutdown released the waiting callback without invoking it; an invocation would have failed
  // the test in NeverCalled::Invoke.
  EXPECT_EQ(RefCountOf(reader.Get()), 1u);
}

TEST_F(StandInMF, LiveCountsCoverQueuesEventsAndDescriptors) {
  const winsim::MFLiveObjects before = winsim::CountLiveMFObjects();
  ComPtr<IMFMediaEventQueue> queue;
  ASSERT_EQ(MFCreateEventQueue(queue.GetAddressOf()), S_OK);
  // The queued event counts as live until the queue drops it.
  ASSERT_EQ(queue->QueueEventParamVar(MEStreamStarted, GUID_NULL, S_OK, nullptr), S_OK);
  ComPtr<IMFMediaType> type;
  ASSERT_EQ(MFCreateMediaType(type.GetAddressOf()), S_OK);
  IMFMediaType* types[] = {type.Get()};
  ComPtr<IMFStreamDescriptor> stream;
  ASSERT_EQ(MFCreateStreamDescriptor(0, 1, types, stream.GetAddressOf()), S_OK);
  IMFStreamDescriptor* streams[] = {stream.Get()};
  ComPtr<IMFPresentationDescriptor> presentation;
  ASSERT_EQ(MFCreatePresentationDescriptor(1, streams, presentation.GetAddressOf()), S_OK);

  winsim::MFLiveObjects expected = before;
  expected.event_queues += 1;
  expected.events += 1;
  expected.media_types += 1;
  expected.descriptors += 3;  // presentation, stream and its type handler
  EXPECT_EQ(winsim::CountLiveMFObjects(), expected);
  // After shutdown the queue itself stays counted, because the ComPtr still holds it.
  ASSERT_EQ(queue->Shutdown(), S_OK);
  expected.events -= 1;
  EXPECT_EQ(winsim::CountLiveMFObjects(), expected) << "shutdown drops what was queued";
}

}  // namespace
