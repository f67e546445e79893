// The event queue media sources and streams build their event generators on: order, waiting, the
// asynchronous reader and shutdown.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "mf_test_support.h"
#include "platform/com_object.h"
#include "platform/mf.h"

namespace {

using namespace mf_testing;

constexpr GUID kExtendedType = quorv_com_detail::parse_guid("7a0d3c51-2e4b-4f6a-9d18-c5b3e2a1f407");

// Ends the read in its callback, as a media source does, and hands over what it got.
class EventReader final : public quorv::com::RuntimeClass<IMFAsyncCallback> {
 public:
  explicit EventReader(IMFMediaEventQueue* queue) : queue_(queue) {}

  struct Outcome {
    HRESULT end = E_FAIL;
    MediaEventType type = MEUnknown;
    IUnknown* state = nullptr;
  };
  std::future<Outcome> Result() { return promise_.get_future(); }

  HRESULT STDMETHODCALLTYPE GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult* pAsyncResult) override {
    Outcome outcome;
    ComPtr<IMFMediaEvent> event;
    outcome.end = queue_->EndGetEvent(pAsyncResult, event.GetAddressOf());
    if (event) event->GetType(&outcome.type);
    outcome.state = pAsyncResult->GetStateNoAddRef();
    promise_.set_value(outcome);
    return S_OK;
  }

 private:
  ComPtr<IMFMediaEventQueue> queue_;
  std::promise<Outcome> promise_;
};

class MFEventQueue : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
    ASSERT_EQ(MFCreateEventQueue(queue_.GetAddressOf()), S_OK);
  }
  void TearDown() override {
    EXPECT_EQ(queue_->Shutdown(), S_OK);
    queue_.Reset();
    EXPECT_EQ(MFShutdown(), S_OK);
  }

  ComPtr<IMFMediaEvent> Next() {
    ComPtr<IMFMediaEvent> event;
    EXPECT_EQ(queue_->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.GetAddressOf()), S_OK);
    return event;
  }

  ComPtr<IMFMediaEventQueue> queue_;
};

TEST_F(MFEventQueue, EventsLeaveInQueueingOrderWithTheirTypeStatusAndValue) {
  PROPVARIANT position;
  PropVariantInit(&position);
  position.vt = VT_I8;
  position.hVal.QuadPart = 1234;
  ASSERT_EQ(queue_->QueueEventParamVar(MESourceStarted, GUID_NULL, S_OK, &position), S_OK);
  ComPtr<IMFAttributes> payload;
  ASSERT_EQ(MFCreateAttributes(payload.GetAddressOf(), 1), S_OK);
  ASSERT_EQ(queue_->QueueEventParamUnk(MENewStream, kExtendedType, S_OK, payload.Get()), S_OK);
  ComPtr<IMFMediaEvent> made;
  ASSERT_EQ(MFCreateMediaEvent(MEError, GUID_NULL, MF_E_INVALIDREQUEST, nullptr, made.GetAddressOf()), S_OK);
  ASSERT_EQ(queue_->QueueEvent(made.Get()), S_OK);

  struct Expected {
    MediaEventType type;
    GUID extended;
    HRESULT status;
    VARTYPE vt;
  };
  const Expected expected[] = {{MESourceStarted, GUID_NULL, S_OK, VT_I8},
                               {MENewStream, kExtendedType, S_OK, VT_UNKNOWN},
                               {MEError, GUID_NULL, MF_E_INVALIDREQUEST, VT_EMPTY}};
  for (const Expected& want : expected) {
    ComPtr<IMFMediaEvent> event = Next();
    ASSERT_TRUE(event);
    MediaEventType type = MEUnknown;
    GUID extended{};
    HRESULT status = S_OK;
    PROPVARIANT value;
    PropVariantInit(&value);
    EXPECT_EQ(event->GetType(&type), S_OK);
    EXPECT_EQ(event->GetExtendedType(&extended), S_OK);
    EXPECT_EQ(event->GetStatus(&status), S_OK);
    EXPECT_EQ(event->GetValue(&value), S_OK);
    EXPECT_EQ(type, want.type);
    EXPECT_EQ(extended, want.extended);
    EXPECT_EQ(status, want.status);
    EXPECT_EQ(value.vt, want.vt);
    if (value.vt == VT_I8) {
      EXPECT_EQ(value.hVal.QuadPart, 1234);
    }
    if (value.vt == VT_UNKNOWN) {
      EXPECT_EQ(value.punkVal, static_cast<IUnknown*>(payload.Get()));
    }
    EXPECT_EQ(PropVariantClear(&value), S_OK);
  }
  ComPtr<IMFMediaEvent> none;
  EXPECT_EQ(queue_->GetEvent(MF_EVENT_FLAG_NO_WAIT, none.GetAddressOf()), MF_E_NO_EVENTS_AVAILABLE);
  EXPECT_FALSE(none);
}

TEST_F(MFEventQueue, ABlockingGetReturnsWithAnEventQueuedByAnotherThread) {
  std::future<MediaEventType> got = std::async(std::launch::async, [this] {
    ComPtr<IMFMediaEvent> event;
    MediaEventType type = MEUnknown;
    if (queue_->GetEvent(0, event.GetAddressOf()) == S_OK) event->GetType(&type);
    return type;
  });
  ASSERT_EQ(queue_->QueueEventParamVar(MEStreamStarted, GUID_NULL, S_OK, nullptr), S_OK);
  EXPECT_EQ(got.get(), MEStreamStarted);
}

// The reader may come before or after the event; either way its callback gets it with the caller's state.
TEST_F(MFEventQueue, BeginGetEventCallsBackWithTheEventAndTheState) {
  for (const bool event_first : {false, true}) {
    SCOPED_TRACE(event_first ? "event queued first" : "reader waiting first");
    auto reader = quorv::com::Make<EventReader>(queue_.Get());
    ComPtr<IMFAttributes> state;
    ASSERT_EQ(MFCreateAttributes(state.GetAddressOf(), 1), S_OK);
    std::future<EventReader::Outcome> outcome = reader->Result();
    auto queue_sample = [&] { return queue_->QueueEventParamVar(MEMediaSample, GUID_NULL, S_OK, nullptr); };
    if (event_first) {
      ASSERT_EQ(queue_sample(), S_OK);
    }
    ASSERT_EQ(queue_->BeginGetEvent(reader.Get(), state.Get()), S_OK);
    if (!event_first) {
      ASSERT_EQ(queue_sample(), S_OK);
    }
    const EventReader::Outcome got = outcome.get();
    EXPECT_EQ(got.end, S_OK);
    EXPECT_EQ(got.type, MEMediaSample);
    EXPECT_EQ(got.state, static_cast<IUnknown*>(state.Get()));
  }
}

// The same callback asking again with another state is a second begin; another callback is a second
// subscriber.
TEST_F(MFEventQueue, ASecondReaderWhileOneWaitsIsRefused) {
  auto first = quorv::com::Make<EventReader>(queue_.Get());
  auto second = quorv::com::Make<EventReader>(queue_.Get());
  ComPtr<IMFAttributes> state;
  ASSERT_EQ(MFCreateAttributes(state.GetAddressOf(), 1), S_OK);
  ASSERT_EQ(queue_->BeginGetEvent(first.Get(), nullptr), S_OK);
  EXPECT_EQ(queue_->BeginGetEvent(first.Get(), state.Get()), MF_E_MULTIPLE_BEGIN);
  EXPECT_EQ(queue_->BeginGetEvent(second.Get(), nullptr), MF_E_MULTIPLE_SUBSCRIBERS);
}

TEST_F(MFEventQueue, AfterShutdownEveryCallIsShutdown) {
  ASSERT_EQ(queue_->QueueEventParamVar(MEStreamStarted, GUID_NULL, S_OK, nullptr), S_OK);
  ASSERT_EQ(queue_->Shutdown(), S_OK);
  ComPtr<IMFMediaEvent> event;
  ASSERT_EQ(MFCreateMediaEvent(MEStreamStopped, GUID_NULL, S_OK, nullptr, event.GetAddressOf()), S_OK);
  auto reader = quorv::com::Make<EventReader>(queue_.Get());
  ComPtr<IMFMediaEvent> got;
  EXPECT_EQ(queue_->GetEvent(MF_EVENT_FLAG_NO_WAIT, got.GetAddressOf()), MF_E_SHUTDOWN);
  EXPECT_EQ(queue_->GetEvent(0, got.GetAddressOf()), MF_E_SHUTDOWN);
  EXPECT_EQ(queue_->BeginGetEvent(reader.Get(), nullptr), MF_E_SHUTDOWN);
  EXPECT_EQ(queue_->QueueEvent(event.Get()), MF_E_SHUTDOWN);
  EXPECT_EQ(queue_->QueueEventParamVar(MEStreamStopped, GUID_NULL, S_OK, nullptr), MF_E_SHUTDOWN);
  EXPECT_EQ(queue_->QueueEventParamUnk(MEStreamStopped, GUID_NULL, S_OK, nullptr), MF_E_SHUTDOWN);
  EXPECT_FALSE(got);
}

TEST_F(MFEventQueue, ShutdownReleasesABlockedGet) {
  std::future<HRESULT> got = std::async(std::launch::async, [this] {
    ComPtr<IMFMediaEvent> event;
    return queue_->GetEvent(0, event.GetAddressOf());
  });
  ASSERT_EQ(queue_->Shutdown(), S_OK);
  EXPECT_EQ(got.get(), MF_E_SHUTDOWN);
}

TEST(MFSystemTime, NeverGoesBack) {
  const MFTIME first = MFGetSystemTime();
  const MFTIME second = MFGetSystemTime();
  EXPECT_GT(first, 0);
  EXPECT_GE(second, first);
}

}  // namespace
