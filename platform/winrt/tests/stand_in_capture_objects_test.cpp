// The capture classes' factories and objects, without the screen's timing.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>

#include "capture_test_support.h"
#include "platform/sim/call_script.h"
#include "platform/sim/d3d11_control.h"
#include "platform/sim/winrt_control.h"

namespace winrt_test {
namespace {

struct ActivationCase {
  const char* name;
  const WCHAR* class_name;
  IID iid;
  HRESULT expected;
};

void PrintTo(const ActivationCase& c, std::ostream* out) {
  *out << c.name;
}

class Activation : public CaptureTest, public ::testing::WithParamInterface<ActivationCase> {};

// Each case must return its expected code from GetFactory, and the out pointer must hold a factory
// exactly when that code is a success, so a refused activation must leave it null.
TEST_P(Activation, AnswersTheClassesOurCaptureUses) {
  const ActivationCase& c = GetParam();
  ComPtr<IUnknown> factory;
  EXPECT_EQ(GetFactory(c.class_name, c.iid, reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf())),
            c.expected);
  EXPECT_EQ(factory != nullptr, SUCCEEDED(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Classes, Activation,
    ::testing::Values(
        ActivationCase{"ItemInterop", RuntimeClass_Windows_Graphics_Capture_GraphicsCaptureItem,
                       __uuidof(Capture::IGraphicsCaptureItemInterop), S_OK},
        ActivationCase{"FramePoolStatics", RuntimeClass_Windows_Graphics_Capture_Direct3D11CaptureFramePool,
                       __uuidof(Capture::IDirect3D11CaptureFramePoolStatics2), S_OK},
        ActivationCase{"SessionStatics", RuntimeClass_Windows_Graphics_Capture_GraphicsCaptureSession,
                       __uuidof(Capture::IGraphicsCaptureSessionStatics), S_OK},
        ActivationCase{"InterfaceTheFactoryLacks", RuntimeClass_Windows_Graphics_Capture_GraphicsCaptureItem,
                       __uuidof(Capture::IGraphicsCaptureSessionStatics), E_NOINTERFACE},
        ActivationCase{"UnknownClass", TEXT("Windows.Graphics.Capture.GraphicsCapturePicker"),
                       __uuidof(IInspectable), REGDB_E_CLASSNOTREG}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The first worker runs while no thread of the process is in an apartment, so it must get
// CO_E_NOTINITIALIZED. The second worker never calls CoInitializeEx itself, yet succeeds because
// the main thread holds the multithreaded apartment.
TEST(ActivationApartment, AThreadOutsideEveryApartmentCannotActivate) {
  HRESULT outside = S_OK;
  HRESULT implicit_member = E_FAIL;
  // Joining before CoInitializeEx makes sure the first activation happens while no thread is in
  // the multithreaded apartment.
  std::thread([&] {
    void* factory = nullptr;
    outside = GetFactory(RuntimeClass_Windows_Graphics_Capture_GraphicsCaptureSession,
                         __uuidof(Capture::IGraphicsCaptureSessionStatics), &factory);
  }).join();
  // Once some thread holds the multithreaded apartment, every thread of the process is a member.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  std::thread([&] {
    ComPtr<IUnknown> factory;
    implicit_member = GetFactory(RuntimeClass_Windows_Graphics_Capture_GraphicsCaptureSession,
                                 __uuidof(Capture::IGraphicsCaptureSessionStatics),
                                 reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf()));
  }).join();
  // The main thread leaves the apartment before the results are checked, so a failed expectation
  // cannot leave it joined for later tests.
  CoUninitialize();
  EXPECT_EQ(outside, CO_E_NOTINITIALIZED);
  EXPECT_EQ(implicit_member, S_OK);
}

using CaptureObjects = CaptureTest;

TEST_F(CaptureObjects, SupportCheckFollowsTheControl) {
  const auto statics = Factory<Capture::IGraphicsCaptureSessionStatics>(
      RuntimeClass_Windows_Graphics_Capture_GraphicsCaptureSession);
  for (const bool supported : {true, false}) {
    winsim::SetCaptureSupported(supported);
    // The value 2 is neither true nor false, so an IsSupported that reports success without
    // writing its answer fails the check.
    boolean answer = 2;
    EXPECT_EQ(statics->IsSupported(&answer), S_OK);
    EXPECT_EQ(answer, supported ? 1 : 0);
  }
}

TEST_F(CaptureObjects, ItemOfAMonitorHasItsDesktopSize) {
  // Output 0 is expected at kPrimarySize and output 1 at kSecondSize; the streamed index names the
  // iteration that failed.
  for (const auto& [output, size] : {std::pair{0u, kPrimarySize}, std::pair{1u, kSecondSize}}) {
    const auto item = ItemFor(MonitorOf(output));
    ASSERT_TRUE(item);
    ABI::Windows::Graphics::SizeInt32 read{};
    EXPECT_EQ(item->get_Size(&read), S_OK);
    EXPECT_EQ(read.Width, size.Width) << "output " << output;
    EXPECT_EQ(read.Height, size.Height) << "output " << output;
  }
}

TEST_F(CaptureObjects, UnknownMonitorIsAnInvalidArgument) {
  // This handle is taken before SetWorld, so it names no monitor of the small world.
  const HMONITOR old_world_monitor = MonitorOf(0);
  winsim::SetWorld(SmallWorld());
  const auto interop = Factory<Capture::IGraphicsCaptureItemInterop>(
      RuntimeClass_Windows_Graphics_Capture_GraphicsCaptureItem);
  // All three handles must be refused with E_INVALIDARG and no item: the null handle, the stale
  // handle from the old world, and index 5, which the test expects the small world to lack.
  for (const HMONITOR monitor : {HMONITOR{}, old_world_monitor, MonitorOf(5)}) {
    ComPtr<Capture::IGraphicsCaptureItem> item;
    EXPECT_EQ(interop->CreateForMonitor(monitor, IID_PPV_ARGS(item.ReleaseAndGetAddressOf())), E_INVALIDARG);
    EXPECT_FALSE(item);
  }
}

struct PoolCase {
  const char* name;
  DirectX::DirectXPixelFormat format;
  INT32 buffers;
  ABI::Windows::Graphics::SizeInt32 size;
  HRESULT expected;
};

void PrintTo(const PoolCase& c, std::ostream* out) {
  *out << c.name;
}

class PoolArguments : public CaptureTest, public ::testing::WithParamInterface<PoolCase> {};

// The texture count is taken after CaptureDevice, so only textures made by the pool are counted. A
// pool that is made must add exactly `buffers` textures, and a refused one must add none.
TEST_P(PoolArguments, MakeThePoolsBuffersOrAreRefused) {
  const PoolCase& c = GetParam();
  const auto device = CaptureDevice();
  const auto textures_before = winsim::CountLiveD3D11Objects().textures;
  const auto statics = Factory<Capture::IDirect3D11CaptureFramePoolStatics2>(
      RuntimeClass_Windows_Graphics_Capture_Direct3D11CaptureFramePool);
  ComPtr<Capture::IDirect3D11CaptureFramePool> pool;
  EXPECT_EQ(
      statics->CreateFreeThreaded(device.Get(), c.format, c.buffers, c.size, pool.ReleaseAndGetAddressOf()),
      c.expected);
  // For example, "HalfFloat" must add 3 live textures, while "NoBuffers" and "UnknownFormat" must
  // add 0.
  const auto made = SUCCEEDED(c.expected) ? c.buffers : 0;
  EXPECT_EQ(winsim::CountLiveD3D11Objects().textures - textures_before, made);
}

// Two accepted format, buffer and size combinations, then one refusal each for zero buffers, zero
// width and an unknown format.
INSTANTIATE_TEST_SUITE_P(
    Arguments, PoolArguments,
    ::testing::Values(
        PoolCase{"Bgra", DirectX::DirectXPixelFormat_B8G8R8A8UIntNormalized, 2, kPrimarySize, S_OK},
        PoolCase{"HalfFloat", DirectX::DirectXPixelFormat_R16G16B16A16Float, 3, kSecondSize, S_OK},
        PoolCase{"NoBuffers", DirectX::DirectXPixelFormat_B8G8R8A8UIntNormalized, 0, kPrimarySize,
                 E_INVALIDARG},
        PoolCase{"EmptySize", DirectX::DirectXPixelFormat_B8G8R8A8UIntNormalized, 2, {0, 48}, E_INVALIDARG},
        PoolCase{"UnknownFormat", DirectX::DirectXPixelFormat_Unknown, 2, kPrimarySize, E_INVALIDARG}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Each scripted operation fails once with the scripted code, and the same call works again afterwards.
struct ScriptedCase {
  const char* name;
  const char* operation;
  // Rebuilds every object the operation needs and returns the HRESULT of that operation alone.
  HRESULT (*call)();
};

void PrintTo(const ScriptedCase& c, std::ostream* out) {
  *out << c.name;
}

class ScriptedFailure : public CaptureTest, public ::testing::WithParamInterface<ScriptedCase> {};

// The test only checks that the call returns this code unchanged.
constexpr HRESULT kScripted = static_cast<HRESULT>(0x887A0026);

// The script fires on the first matching call. The second call finds no script left, so it must
// succeed, which shows the failure did not stick to the operation. Scripts match only the named
// operation, so setup calls made inside `call` are unaffected.
TEST_P(ScriptedFailure, FailsOnceWithTheScriptedCode) {
  const ScriptedCase& c = GetParam();
  winsim::FailCall(c.operation, static_cast<std::uint32_t>(kScripted));
  EXPECT_EQ(c.call(), kScripted);
  EXPECT_EQ(c.call(), S_OK);
}

// A started session on the primary monitor with its first frame taken, for the calls on frames.
struct Running {
  // Members initialize in declaration order: the device first, then the pool built on it, then the
  // session the constructor fills.
  ComPtr<IDirect3DDevice> device = CaptureDevice();
  ComPtr<Capture::IDirect3D11CaptureFramePool> pool =
      FramePool(device.Get(), DirectX::DirectXPixelFormat_B8G8R8A8UIntNormalized, 2, kPrimarySize);
  ComPtr<Capture::IGraphicsCaptureSession> session;
  Running() {
    EXPECT_EQ(pool->CreateCaptureSession(ItemFor(MonitorOf(0)).Get(), session.ReleaseAndGetAddressOf()),
              S_OK);
    EXPECT_EQ(session->StartCapture(), S_OK);
  }
};

// The lambdas capture nothing, so each converts to the plain function pointer `call`.
INSTANTIATE_TEST_SUITE_P(
    Operations, ScriptedFailure,
    ::testing::Values(
        ScriptedCase{"CreateForMonitor", "IGraphicsCaptureItemInterop::CreateForMonitor",
                     [] {
                       ComPtr<Capture::IGraphicsCaptureItem> item;
                       return Factory<Capture::IGraphicsCaptureItemInterop>(
                                  RuntimeClass_Windows_Graphics_Capture_GraphicsCaptureItem)
                           ->CreateForMonitor(MonitorOf(0), IID_PPV_ARGS(item.ReleaseAndGetAddressOf()));
                     }},
        ScriptedCase{"CreateFreeThreaded", "IDirect3D11CaptureFramePoolStatics2::CreateFreeThreaded",
                     [] {
                       ComPtr<Capture::IDirect3D11CaptureFramePool> pool;
                       return Factory<Capture::IDirect3D11CaptureFramePoolStatics2>(
                                  RuntimeClass_Windows_Graphics_Capture_Direct3D11CaptureFramePool)
                           ->CreateFreeThreaded(CaptureDevice().Get(),
                                                DirectX::DirectXPixelFormat_B8G8R8A8UIntNormalized, 2,
                                                kPrimarySize, pool.ReleaseAndGetAddressOf());
                     }},
        ScriptedCase{"StartCapture", "IGraphicsCaptureSession::StartCapture",
                     [] {
                       const auto device = CaptureDevice();
                       const auto pool = FramePool(
                           device.Get(), DirectX::DirectXPixelFormat_B8G8R8A8UIntNormalized, 2, kPrimarySize);
                       ComPtr<Capture::IGraphicsCaptureSession> session;
                       // Only StartCapture's result is returned; this setup call's result is not
                       // checked.
                       pool->CreateCaptureSession(ItemFor(MonitorOf(0)).Get(),
                                                  session.ReleaseAndGetAddressOf());
                       return session->StartCapture();
                     }},
        ScriptedCase{"Activation", "RoGetActivationFactory",
                     [] {
                       ComPtr<IUnknown> factory;
                       return GetFactory(RuntimeClass_Windows_Graphics_Capture_GraphicsCaptureSession,
                                         __uuidof(Capture::IGraphicsCaptureSessionStatics),
                                         reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf()));
                     }},
        ScriptedCase{"Surface", "IDirect3D11CaptureFrame::get_Surface",
                     [] {
                       Running running;
                       const auto frame = WaitForFrame(running.pool.Get());
                       ComPtr<IDirect3DSurface> surface;
                       // Without a frame the case returns E_UNEXPECTED, which matches neither
                       // expected code, so the test fails rather than passing by accident.
                       return frame ? frame->get_Surface(surface.ReleaseAndGetAddressOf()) : E_UNEXPECTED;
                     }},
        ScriptedCase{"GetInterface", "IDirect3DDxgiInterfaceAccess::GetInterface",
                     [] {
                       Running running;
                       const auto frame = WaitForFrame(running.pool.Get());
                       // Without a frame, E_UNEXPECTED fails the case instead of dereferencing a
                       // null frame.
                       if (!frame) return E_UNEXPECTED;
                       ComPtr<IDirect3DSurface> surface;
                       frame->get_Surface(surface.ReleaseAndGetAddressOf());
                       ComPtr<IDirect3DDxgiInterfaceAccess> access;
                       surface.As(&access);
                       ComPtr<ID3D11Texture2D> texture;
                       return access->GetInterface(IID_PPV_ARGS(texture.ReleaseAndGetAddressOf()));
                     }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(CaptureObjects, FrameAcquisitionFailsAsOftenAsAsked) {
  Running running;
  // The two direct TryGetNextFrame calls use up both scripted failures, so the acquisition inside
  // WaitForFrame must then succeed.
  winsim::FailNextFrameAcquisitions(2, E_FAIL);
  ComPtr<Capture::IDirect3D11CaptureFrame> frame;
  EXPECT_EQ(running.pool->TryGetNextFrame(frame.ReleaseAndGetAddressOf()), E_FAIL);
  EXPECT_EQ(running.pool->TryGetNextFrame(frame.ReleaseAndGetAddressOf()), E_FAIL);
  EXPECT_TRUE(WaitForFrame(running.pool.Get()));
}

// The frame, session and pool are closed through IClosable while the test still holds references
// to them. After that, both the frame's get_Surface and the pool's TryGetNextFrame must answer
// RO_E_CLOSED.
TEST_F(CaptureObjects, ClosedObjectsAreReleasedAndRefuseWork) {
  Running running;
  const auto frame = WaitForFrame(running.pool.Get());
  ASSERT_TRUE(frame);
  for (IInspectable* object :
       {static_cast<IInspectable*>(frame.Get()), static_cast<IInspectable*>(running.session.Get()),
        static_cast<IInspectable*>(running.pool.Get())}) {
    ComPtr<ABI::Windows::Foundation::IClosable> closable;
    ASSERT_EQ(object->QueryInterface(IID_PPV_ARGS(closable.ReleaseAndGetAddressOf())), S_OK);
    EXPECT_EQ(closable->Close(), S_OK);
  }
  ComPtr<IDirect3DSurface> surface;
  EXPECT_EQ(frame->get_Surface(surface.ReleaseAndGetAddressOf()), RO_E_CLOSED);
  ComPtr<Capture::IDirect3D11CaptureFrame> next;
  EXPECT_EQ(running.pool->TryGetNextFrame(next.ReleaseAndGetAddressOf()), RO_E_CLOSED);
}

}  // namespace
}  // namespace winrt_test
