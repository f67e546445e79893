// The stream's side: sample requests and their tokens, delivery of decoded pictures against them, the
// stream states the frame server sets, and the worker's life.

#include <gtest/gtest.h>
#include <platform/com.h>
#include <platform/com_object.h>
#include <platform/mf.h>
#include <platform/sim/call_script.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "camera_host.h"
#include "camera_objects.h"
#include "windows_virtual_camera_source/stream_state.h"
#include "windows_virtual_camera_source/stream_worker.h"
#include "windows_virtual_camera_source/virtual_camera_stream.h"

namespace quorv::vcam {
namespace {

using Microsoft::WRL::ComPtr;
using test::CameraHost;
using test::kIdle;
using test::make_block;

ComPtr<IUnknown> new_token() {
  ComPtr<IMFAttributes> token;
  EXPECT_EQ(MFCreateAttributes(token.GetAddressOf(), 0), S_OK);
  ComPtr<IUnknown> unknown;
  token.As(&unknown);
  return unknown;
}

ComPtr<IMFSample> new_sample() {
  ComPtr<IMFSample> sample;
  EXPECT_EQ(MFCreateSample(sample.GetAddressOf()), S_OK);
  return sample;
}

// A stream built directly on a state the test holds, so that the test can deliver pictures as the worker
// does.
class CameraStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::use_private_object_namespace(); }

  void SetUp() override {
    source_ = test::create_source();
    ASSERT_NE(source_, nullptr);
    ComPtr<IMFPresentationDescriptor> presentation;
    BOOL selected = FALSE;
    ASSERT_EQ(source_->CreatePresentationDescriptor(presentation.GetAddressOf()), S_OK);
    ASSERT_EQ(presentation->GetStreamDescriptorByIndex(0, &selected, descriptor_.GetAddressOf()), S_OK);
    state_->device_slot = std::make_shared<DeviceSlot>();
    ASSERT_EQ(MFCreateEventQueue(state_->events.GetAddressOf()), S_OK);
    ComPtr<IMFMediaSource> owner;
    ASSERT_EQ(source_.As(&owner), S_OK);
    stream_ = com::Make<VirtualCameraStream>(owner, descriptor_, state_);
    winsim::StartRecordingCalls();
  }
  void TearDown() override {
    winsim::StopRecordingCalls();
    source_->Shutdown();
  }

  void deliver(LONGLONG time, LONGLONG duration) {
    const auto delivered = deliver_sample(*state_, new_sample().Get(), time, duration);
    EXPECT_TRUE(delivered.has_value()) << delivered.error().chain();
  }

  // The samples of the MEMediaSample events queued so far.
  std::vector<ComPtr<IMFSample>> delivered_samples() {
    std::vector<ComPtr<IMFSample>> samples;
    for (const auto& event : test::take_events(stream_.Get())) {
      EXPECT_EQ(event.type, static_cast<MediaEventType>(MEMediaSample));
      EXPECT_EQ(event.status, S_OK);
      ComPtr<IMFSample> sample;
      if (event.object != nullptr) event.object.As(&sample);
      samples.push_back(sample);
    }
    return samples;
  }

  CameraHost host_{make_block({640, 360, 30, 1}, {})};
  ComPtr<IMFMediaSource2> source_;
  ComPtr<IMFStreamDescriptor> descriptor_;
  std::shared_ptr<StreamState> state_ = std::make_shared<StreamState>();
  ComPtr<VirtualCameraStream> stream_;
};

TEST_F(CameraStream, EightRequestsAreKeptAndAnsweredInOrderAsPicturesArrive) {
  ASSERT_EQ(stream_->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
  std::vector<ComPtr<IUnknown>> tokens;
  for (int i = 0; i < 9; ++i) {
    tokens.push_back(new_token());
    EXPECT_EQ(stream_->RequestSample(tokens.back().Get()), S_OK) << "request " << i;
  }
  for (int i = 0; i < 9; ++i) deliver(1000 * i, 333333);

  const auto samples = delivered_samples();
  ASSERT_EQ(samples.size(), 8u) << "the ninth request was dropped, so the ninth picture found none";
  for (std::size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(i);
    ComPtr<IUnknown> token;
    EXPECT_EQ(samples[i]->GetUnknown(MFSampleExtension_Token, IID_PPV_ARGS(token.GetAddressOf())), S_OK);
    EXPECT_EQ(token.Get(), tokens[i].Get());
    LONGLONG time = 0, duration = 0;
    UINT32 clean = 0;
    EXPECT_EQ(samples[i]->GetSampleTime(&time), S_OK);
    EXPECT_EQ(samples[i]->GetSampleDuration(&duration), S_OK);
    EXPECT_EQ(samples[i]->GetUINT32(MFSampleExtension_CleanPoint, &clean), S_OK);
    EXPECT_EQ(time, static_cast<LONGLONG>(1000 * i));
    EXPECT_EQ(duration, 333333);
    EXPECT_EQ(clean, 1u);
  }
}

TEST_F(CameraStream, ARequestWithoutTokenGetsASampleWithoutOne) {
  ASSERT_EQ(stream_->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
  ASSERT_EQ(stream_->RequestSample(nullptr), S_OK);
  deliver(5, 0);
  const auto samples = delivered_samples();
  ASSERT_EQ(samples.size(), 1u);
  ComPtr<IUnknown> token;
  EXPECT_EQ(samples[0]->GetUnknown(MFSampleExtension_Token, IID_PPV_ARGS(token.GetAddressOf())),
            MF_E_ATTRIBUTENOTFOUND);
  LONGLONG duration = 0;
  EXPECT_EQ(samples[0]->GetSampleDuration(&duration), S_OK);
  EXPECT_EQ(duration, 1) << "a duration is never 0";
}

TEST_F(CameraStream, PicturesAreNeverKeptForLater) {
  // No request: dropped.
  ASSERT_EQ(stream_->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
  deliver(1, 1);
  EXPECT_TRUE(delivered_samples().empty());
  ASSERT_EQ(stream_->RequestSample(nullptr), S_OK);
  deliver(2, 1);
  ASSERT_EQ(delivered_samples().size(), 1u) << "the picture before the request did not wait for it";

  // Not running: the picture is dropped but the request stays.
  ASSERT_EQ(stream_->SetStreamState(MF_STREAM_STATE_STOPPED), S_OK);
  ASSERT_EQ(stream_->RequestSample(nullptr), S_OK);
  deliver(3, 1);
  EXPECT_TRUE(delivered_samples().empty());
  ASSERT_EQ(stream_->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
  deliver(4, 1);
  EXPECT_EQ(delivered_samples().size(), 1u);
}

TEST_F(CameraStream, LeavingTheRunningStateDropsRequestsAndSignalsIdle) {
  struct Step {
    MF_STREAM_STATE to;
    std::size_t idle_signals;  // so far
  };
  const Step steps[] = {
      {MF_STREAM_STATE_PAUSED, 0},  {MF_STREAM_STATE_RUNNING, 0}, {MF_STREAM_STATE_PAUSED, 1},
      {MF_STREAM_STATE_STOPPED, 1}, {MF_STREAM_STATE_RUNNING, 1}, {MF_STREAM_STATE_RUNNING, 1},
      {MF_STREAM_STATE_STOPPED, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(static_cast<int>(step.to));
    ASSERT_EQ(stream_->RequestSample(nullptr), S_OK);
    ASSERT_EQ(stream_->SetStreamState(step.to), S_OK);
    MF_STREAM_STATE state{};
    EXPECT_EQ(stream_->GetStreamState(&state), S_OK);
    EXPECT_EQ(state, step.to);
    EXPECT_EQ(test::signals_of(kIdle), step.idle_signals);
    const std::lock_guard lock(state_->mutex);
    EXPECT_EQ(state_->pending_requests.empty(), step.to != MF_STREAM_STATE_RUNNING);
  }
}

TEST_F(CameraStream, TheStreamKeepsItsSourceAndSharesItsDescriptor) {
  ComPtr<IMFMediaSource> owner;
  ASSERT_EQ(stream_->GetMediaSource(owner.GetAddressOf()), S_OK);
  ComPtr<IMFMediaSource> source;
  ASSERT_EQ(source_.As(&source), S_OK);
  EXPECT_EQ(owner.Get(), source.Get());
  ComPtr<IMFStreamDescriptor> descriptor;
  ASSERT_EQ(stream_->GetStreamDescriptor(descriptor.GetAddressOf()), S_OK);
  EXPECT_EQ(descriptor.Get(), descriptor_.Get());
  EXPECT_EQ(stream_->GetMediaSource(nullptr), E_POINTER);
  EXPECT_EQ(stream_->GetStreamDescriptor(nullptr), E_POINTER);
  EXPECT_EQ(stream_->GetStreamState(nullptr), E_POINTER);
}

TEST_F(CameraStream, DestroyingTheStreamClosesItsStateAndReleasesTheTokens) {
  ASSERT_EQ(stream_->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
  const auto token = new_token();
  ASSERT_EQ(stream_->RequestSample(token.Get()), S_OK);
  const ULONG held = token->AddRef() - 1;
  token->Release();
  stream_.Reset();
  const std::lock_guard lock(state_->mutex);
  EXPECT_TRUE(state_->closed);
  EXPECT_TRUE(state_->pending_requests.empty());
  EXPECT_EQ(token->AddRef() - 1, held - 1) << "the stream's reference to the token is gone";
  token->Release();
}

TEST_F(CameraStream, RequestsDeliveriesAndStateChangesFromSeveralThreads) {
  constexpr int kRounds = 300;
  std::thread requester([this] {
    for (int i = 0; i < kRounds; ++i) stream_->RequestSample(nullptr);
  });
  std::thread switcher([this] {
    for (int i = 0; i < kRounds; ++i)
      stream_->SetStreamState(i % 3 == 0 ? MF_STREAM_STATE_PAUSED : MF_STREAM_STATE_RUNNING);
  });
  for (int i = 0; i < kRounds; ++i) {
    const auto delivered = deliver_sample(*state_, new_sample().Get(), i, 1);
    ASSERT_TRUE(delivered.has_value());
  }
  requester.join();
  switcher.join();
  const auto samples = delivered_samples();
  EXPECT_LE(samples.size(), static_cast<std::size_t>(kRounds));
  const std::lock_guard lock(state_->mutex);
  EXPECT_LE(state_->pending_requests.size(), kMaxPendingRequests);
}

// A Stop while the worker delivers: the stream leaves the running state, then its stopped event is
// queued, as the source's Stop does. A picture delivered meanwhile comes before the stopped event or not
// at all; the race is run many times.
TEST_F(CameraStream, NoPictureFollowsTheStoppedEventOfAStopDuringDeliveries) {
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(stream_->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
    std::atomic<bool> stopped{false};
    std::thread worker([&] {
      while (!stopped.load()) {
        stream_->RequestSample(nullptr);
        if (!deliver_sample(*state_, new_sample().Get(), round, 1)) ADD_FAILURE() << "delivery failed";
      }
    });
    ASSERT_EQ(stream_->SetStreamState(MF_STREAM_STATE_STOPPED), S_OK);
    ASSERT_EQ(stream_->QueueEvent(MEStreamStopped, GUID_NULL, S_OK, nullptr), S_OK);
    // A few more tries after the stop, all of which must be dropped.
    for (int more = 0; more < 3; ++more) stream_->RequestSample(nullptr);
    stopped = true;
    worker.join();

    const auto types = test::event_types(test::take_events(stream_.Get()));
    const auto stop = std::find(types.begin(), types.end(), static_cast<MediaEventType>(MEStreamStopped));
    ASSERT_NE(stop, types.end());
    EXPECT_EQ(std::count(stop, types.end(), static_cast<MediaEventType>(MEMediaSample)), 0);
  }
}

// The worker of a stream the source made ends once the last reference to the stream is gone.
TEST(CameraStreamWorker, EndsWithTheStreamObject) {
  test::use_private_object_namespace();
  CameraHost host(make_block({640, 360, 30, 1}, {}));
  const std::size_t before = live_stream_workers();
  {
    auto source = test::create_source();
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->Start(test::presentation_choosing(source.Get(), 0).Get(), nullptr, nullptr), S_OK);
    EXPECT_EQ(live_stream_workers(), before + 1);
    ASSERT_EQ(source->Stop(), S_OK);
    EXPECT_EQ(live_stream_workers(), before + 1) << "a stopped stream's worker waits while the stream lives";
    test::take_events(source.Get());  // the MENewStream event holds the stream too
    ASSERT_EQ(source->Shutdown(), S_OK);
  }
  // The worker notices at its next wake-up; give it a generous while on a loaded machine.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (live_stream_workers() != before && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(live_stream_workers(), before);
}

}  // namespace
}  // namespace quorv::vcam
