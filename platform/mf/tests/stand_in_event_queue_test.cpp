// What only the stand-in can show of events and descriptors: scripted failures, the reader rule of its
// queue and live counts.

#include <gtest/gtest.h>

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
  HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult*) override {
    ADD_FAILURE() << "a callback dropped at shutdown was called";
    return S_OK;
  }
};

class StandInEvents : public testing::Test {
 protected:
  void SetUp() override { live_before_ = winsim::CountLiveMFObjects(); }
  void TearDown() override {
    winsim::ClearCallScripts();
    EXPECT_EQ(winsim::CountLiveMFObjects(), live_before_) << "stand-in objects leaked";
  }

 private:
  winsim::MFLiveObjects live_before_;
};

TEST_F(StandInEvents, ScriptedFailuresComeBackAndQueueNothing) {
  constexpr HRESULT kError = E_OUTOFMEMORY;
  winsim::FailCall("MFCreateEventQueue", static_cast<std::uint32_t>(kError));
  ComPtr<IMFMediaEventQueue> queue;
  EXPECT_EQ(MFCreateEventQueue(queue.GetAddressOf()), kError);
  ASSERT_EQ(MFCreateEventQueue(queue.GetAddressOf()), S_OK);

  winsim::FailCall("IMFMediaEventQueue::QueueEventParamVar", static_cast<std::uint32_t>(kError),
                   {.target = winsim::TargetOf(queue.Get())});
  EXPECT_EQ(queue->QueueEventParamVar(MEStreamStarted, GUID_NULL, S_OK, nullptr), kError);
  ComPtr<IMFMediaEvent> event;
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
TEST_F(StandInEvents, AWaitingReaderShutsOutGetEventAndIsDroppedAtShutdown) {
  ComPtr<IMFMediaEventQueue> queue;
  ASSERT_EQ(MFCreateEventQueue(queue.GetAddressOf()), S_OK);
  auto reader = quorv::com::Make<NeverCalled>();
  ASSERT_EQ(queue->BeginGetEvent(reader.Get(), nullptr), S_OK);
  ComPtr<IMFMediaEvent> event;
  EXPECT_EQ(queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.GetAddressOf()), MF_E_MULTIPLE_SUBSCRIBERS);
  EXPECT_EQ(RefCountOf(reader.Get()), 2u) << "the queue holds the waiting callback";
  ASSERT_EQ(queue->Shutdown(), S_OK);
  EXPECT_EQ(RefCountOf(reader.Get()), 1u);
}

TEST_F(StandInEvents, LiveCountsCoverQueuesEventsAndDescriptors) {
  const winsim::MFLiveObjects before = winsim::CountLiveMFObjects();
  ComPtr<IMFMediaEventQueue> queue;
  ASSERT_EQ(MFCreateEventQueue(queue.GetAddressOf()), S_OK);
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
  ASSERT_EQ(queue->Shutdown(), S_OK);
  expected.events -= 1;
  EXPECT_EQ(winsim::CountLiveMFObjects(), expected) << "shutdown drops what was queued";
}

}  // namespace
