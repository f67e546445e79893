// CoCreateInstance over the classes that stand-in areas registered: in-process servers only, as every
// class of the stand-in lives in the process that uses it.

#include "platform/sim/class_registry.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/com.h"
#include "platform/sim/apartment.h"
#include "platform/sim/scripted_hresult.h"

namespace winsim::detail {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::pair<CLSID, CreateClassInstance>> classes;
};

// Built on first use: other libraries' static initialisers register before main, in no set order.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

CreateClassInstance FindClass(REFCLSID clsid) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  for (auto it = registry.classes.rbegin(); it != registry.classes.rend(); ++it) {
    if (it->first == clsid) return it->second;
  }
  return nullptr;
}

}  // namespace

void RegisterInProcessClass(REFCLSID clsid, CreateClassInstance create) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.classes.emplace_back(clsid, create);
}

}  // namespace winsim::detail

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (const auto scripted = winsim::detail::ScriptedCreate("CoCreateInstance"); scripted.answered()) {
    if (scripted.without_object && ppv != nullptr) *ppv = nullptr;
    return scripted.hr;
  }
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!winsim::detail::ThreadCanUseApartment()) return CO_E_NOTINITIALIZED;
  const winsim::detail::CreateClassInstance create = winsim::detail::FindClass(rclsid);
  if (create == nullptr || (dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  // None of the stand-in's classes can be aggregated.
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  return create(riid, ppv);
}
