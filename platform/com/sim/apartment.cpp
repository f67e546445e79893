// Apartment membership per thread. The stand-in has no marshalling, so an apartment is only the record
// Windows keeps: the kind a thread joined and how many initializations it still has to balance, plus the
// process's count of multithreaded members, which lets threads that never joined use free-threaded
// objects as Windows' implicit multithreaded apartment does.

#include <atomic>

#include "platform/com.h"
#include "platform/sim/apartment.h"
#include "platform/sim/call_script.h"
#include "platform/sim/scripted_hresult.h"

namespace {

struct ThreadApartment {
  DWORD kind = 0;
  unsigned initializations = 0;
};

thread_local ThreadApartment t_apartment;
std::atomic<unsigned> g_multithreaded_members{0};

}  // namespace

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  if (const HRESULT hr = winsim::detail::ScriptedHResult("CoInitializeEx", winsim::kAnyTarget); FAILED(hr))
    return hr;
  if (pvReserved != nullptr || (dwCoInit & ~DWORD{0xE}) != 0) return E_INVALIDARG;
  const DWORD kind = dwCoInit & COINIT_APARTMENTTHREADED;
  ThreadApartment& apartment = t_apartment;
  if (apartment.initializations > 0) {
    if (apartment.kind != kind) return RPC_E_CHANGED_MODE;
    ++apartment.initializations;
    return S_FALSE;
  }
  apartment = ThreadApartment{.kind = kind, .initializations = 1};
  if (kind == COINIT_MULTITHREADED) g_multithreaded_members.fetch_add(1, std::memory_order_acq_rel);
  return S_OK;
}

void CoUninitialize() {
  ThreadApartment& apartment = t_apartment;
  // An unbalanced call does nothing, as on Windows.
  if (apartment.initializations == 0) return;
  if (--apartment.initializations == 0 && apartment.kind == COINIT_MULTITHREADED) {
    g_multithreaded_members.fetch_sub(1, std::memory_order_acq_rel);
  }
}

namespace winsim::detail {

bool ThreadCanUseApartment() {
  return t_apartment.initializations > 0 || g_multithreaded_members.load(std::memory_order_acquire) > 0;
}

}  // namespace winsim::detail
