// The module's exported entry points. Nothing thrown inside the module may reach the host, so each
// entry turns failures into result codes.
#include <dlfcn.h>

#include <mutex>
#include <new>

#include "platform/aax/AAX_CCollection.h"
#include "platform/aax/AAX_CDescription.h"
#include "platform/aax/AAX_Exports.h"
#include "platform/aax/AAX_Host.h"
#include "platform/os/OS.h"

namespace {

// Runs as the module is mapped, before the host can call anything, so that the editor finds the
// module's resources by its handle.
__attribute__((constructor)) void RecordModuleHandle() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&RecordModuleHandle), &info) == 0) return;
  // A NOLOAD open only looks the module up; closing it again leaves its count as the loader set it.
  if (info.dli_fname) {
    if (void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD)) {
      StoreModuleHandle(handle);
      dlclose(handle);
      return;
    }
  }
  StoreModuleHandle(info.dli_fbase);
}

std::mutex& HostServicesMutex() {
  static std::mutex m;
  return m;
}

// Keeps one reference to the services it installs and drops the one it replaces.
void ReplaceHostServices(AAX_IHostServices* services) {
  std::lock_guard<std::mutex> lock(HostServicesMutex());
  AAX_IHostServices* old = AAX_GetHostServices();
  AAX_SetHostServices(services);
  if (old) old->Release();
}

void AdoptHostServices(IACFUnknown* host) {
  void* found = nullptr;
  if (host->QueryInterface(IID_IAAXHostServicesV1, &found) != ACF_OK) found = nullptr;
  ReplaceHostServices(static_cast<AAX_IHostServices*>(found));
}

class ProcClassFactory final : public IACFClassFactory, public CACFUnknown {
 public:
  explicit ProcClassFactory(AAX_CreateObjectProc proc) : mProc(proc) {}

  ACFRESULT QueryInterface(const acfIID& iid, void** ppOut) override {
    if (!ppOut) return ACF_E_INVALIDARG;
    if (iid == IID_IACFUnknown || iid == IID_IACFClassFactory) {
      *ppOut = static_cast<IACFClassFactory*>(this);
      AddRef();
      return ACF_OK;
    }
    *ppOut = nullptr;
    return ACF_E_NOINTERFACE;
  }
  ACF_DECLARE_STANDARD_UNKNOWN()

  ACFRESULT CreateInstance(IACFUnknown* outer, const acfIID& iid, void** ppOut) override {
    if (!ppOut) return ACF_E_INVALIDARG;
    *ppOut = nullptr;
    if (outer) return ACF_E_INVALIDARG;  // no aggregation
    IACFUnknown* object = nullptr;
    try {
      object = mProc();
    } catch (const std::bad_alloc&) {
      return ACF_E_OUTOFMEMORY;
    } catch (...) {
      return ACF_E_FAIL;
    }
    if (!object) return ACF_E_OUTOFMEMORY;
    // The new object has no reference yet: hold one across the query so that an unknown interface
    // deletes it instead of leaking it.
    object->AddRef();
    const ACFRESULT result = object->QueryInterface(iid, ppOut);
    object->Release();
    return result;
  }

 private:
  AAX_CreateObjectProc mProc;
};

template <typename F>
ACFRESULT Guarded(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return ACF_E_OUTOFMEMORY;
  } catch (...) {
    return ACF_E_FAIL;
  }
}

}  // namespace

ACF_EXPORT ACFRESULT ACFStartup(IACFUnknown* host) {
  if (!host) return ACF_E_INVALIDARG;
  return Guarded([&] {
    AdoptHostServices(host);
    return ACF_OK;
  });
}

ACF_EXPORT ACFRESULT ACFShutdown(IACFUnknown*) {
  return Guarded([&] {
    ReplaceHostServices(nullptr);
    return ACF_OK;
  });
}

ACF_EXPORT ACFRESULT ACFRegisterPlugin(IACFUnknown* host, IACFUnknown** definition) {
  if (!definition) return ACF_E_INVALIDARG;
  *definition = nullptr;
  return Guarded([&] {
    if (host) AdoptHostServices(host);
    AAX_CDescription* description = AAX_CDescription::New();
    AAX_Result result;
    try {
      result = DescribeEffect(&description->Collection());
    } catch (...) {
      description->Release();
      throw;
    }
    description->SetDescribeResult(result);
    *definition = static_cast<AAX_IACFDescription*>(description);
    return result;
  });
}

ACF_EXPORT ACFRESULT ACFRegisterComponent(IACFUnknown*, uint32_t, IACFUnknown** definition) {
  if (definition) *definition = nullptr;
  return ACF_E_CLASSNOTREG;
}

ACF_EXPORT ACFRESULT ACFGetClassFactory(IACFUnknown*, const acfCLSID* clsid, const acfIID* iid, void** ppOut) {
  if (!clsid || !iid || !ppOut) return ACF_E_INVALIDARG;
  *ppOut = nullptr;
  if (clsid->a != kACFProcClassTag || clsid->d != 0) return ACF_E_CLASSNOTREG;
  return Guarded([&]() -> ACFRESULT {
    // The procedures are looked up on a fresh description rather than kept from the last
    // registration: the module holds no state between host calls.
    AAX_CCollection collection;
    if (DescribeEffect(&collection) != AAX_SUCCESS) return ACF_E_CLASSNOTREG;
    const auto& effects = collection.Effects();
    if (clsid->b >= effects.size()) return ACF_E_CLASSNOTREG;
    const AAX_CreateObjectProc proc = effects[clsid->b].descriptor->FindProc(static_cast<int32_t>(clsid->c));
    if (!proc) return ACF_E_CLASSNOTREG;
    ProcClassFactory* factory = new ProcClassFactory(proc);
    factory->AddRef();
    const ACFRESULT result = factory->QueryInterface(*iid, ppOut);
    factory->Release();
    return result;
  });
}

ACF_EXPORT ACFRESULT ACFCanUnloadNow(IACFUnknown*) { return CACFUnknown::LiveObjectCount() == 0 ? ACF_OK : ACF_FALSE; }

ACF_EXPORT ACFRESULT ACFGetSDKVersion(uint64_t* version) {
  if (!version) return ACF_E_INVALIDARG;
  *version = kACFSDKVersion;
  return ACF_OK;
}
