// MFStartup and MFShutdown: one count for the process. None of the objects that create_objects.cpp makes
// needs a started platform, as on Windows, where attribute stores, media types, samples and memory
// buffers work before MFStartup; a stand-in call that does need one (a transform's) asks
// winsim::detail::RequireStartedPlatform.

#include <atomic>

#include "platform/mf.h"
#include "platform/sim/mf_control.h"
#include "platform/sim/scripted_hresult.h"

namespace winsim {
namespace {

std::atomic<int> g_startups{0};

}  // namespace

int MediaFoundationStartupCount() {
  return g_startups.load(std::memory_order_acquire);
}

namespace detail {

HRESULT RequireStartedPlatform() {
  return MediaFoundationStartupCount() > 0 ? S_OK : MF_E_PLATFORM_NOT_INITIALIZED;
}

}  // namespace detail
}  // namespace winsim

HRESULT MFStartup(ULONG Version, DWORD dwFlags) {
  if (const HRESULT scripted = winsim::detail::ScriptedHResult("MFStartup"); scripted != S_OK)
    return scripted;
  static_cast<void>(dwFlags);
  // Windows accepts the version of Vista's SDK and that of Windows 7 and later.
  if (Version != MF_VERSION && Version != (1u << 16 | MF_API_VERSION)) return MF_E_BAD_STARTUP_VERSION;
  winsim::g_startups.fetch_add(1, std::memory_order_acq_rel);
  return S_OK;
}

HRESULT MFShutdown() {
  if (const HRESULT scripted = winsim::detail::ScriptedHResult("MFShutdown"); scripted != S_OK)
    return scripted;
  // An unbalanced MFShutdown changes nothing; the count never goes below zero.
  int startups = winsim::g_startups.load(std::memory_order_acquire);
  while (startups > 0 &&
         !winsim::g_startups.compare_exchange_weak(startups, startups - 1, std::memory_order_acq_rel)) {
  }
  return S_OK;
}
