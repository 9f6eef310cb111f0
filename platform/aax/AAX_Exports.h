// The seven entry points a module exports, as the module defines them and a host looks them up.
//
// Class IDs: ACFGetClassFactory knows one class per registered factory procedure, named
//   { kACFProcClassTag, effect index, procedure ID, 0 }
// where the effect index counts the effects in the order the description added them (from 0) and the
// procedure ID is the one given to AddProcPtr (0 effect parameters, 1 editor bridge).
#pragma once

#include <cstdint>

#include "platform/aax/ACFUnknown.h"

// 'AXPC'
constexpr uint32_t kACFProcClassTag = 0x41585043;
// Version of this SDK as ACFGetSDKVersion reports it: major in bits 16 to 31, minor in bits 8 to 15.
constexpr uint64_t kACFSDKVersion = 0x00010000;

constexpr acfCLSID ACFProcClassID(uint32_t effectIndex, int32_t procId) {
  return acfCLSID{kACFProcClassTag, effectIndex, static_cast<uint32_t>(procId), 0};
}

#define ACF_EXPORT extern "C" __attribute__((visibility("default")))

// host: the host's unknown, asked for IID_IAAXHostServicesV1 (may be null where noted).
//
// Startup: takes the host services for the module's life (until ACFShutdown). Null host: invalid.
ACF_EXPORT ACFRESULT ACFStartup(IACFUnknown* host);
// Shutdown: drops the host services; after it, failed checks are no longer reported.
ACF_EXPORT ACFRESULT ACFShutdown(IACFUnknown* host);
// Registration: describes the module on a fresh collection and hands out its read-only description
// (AAX_IACFDescription, one reference for the caller). Returns the description's result code. The
// description is handed out even when that code is a failure, so a host can show what was
// registered; *definition is null only when the description itself could not be made. A non-null
// host also replaces the host services, as ACFStartup does.
ACF_EXPORT ACFRESULT ACFRegisterPlugin(IACFUnknown* host, IACFUnknown** definition);
// The module has no components apart from its plug-in definition: every index gives
// ACF_E_CLASSNOTREG and a null definition.
ACF_EXPORT ACFRESULT ACFRegisterComponent(IACFUnknown* host, uint32_t index, IACFUnknown** definition);
// A class factory (IACFClassFactory, one reference for the caller) for the class ID above.
ACF_EXPORT ACFRESULT ACFGetClassFactory(IACFUnknown* host, const acfCLSID* clsid, const acfIID* iid, void** ppOut);
// ACF_OK when no object of the module is alive any more (instances, factories, descriptions),
// ACF_FALSE otherwise.
ACF_EXPORT ACFRESULT ACFCanUnloadNow(IACFUnknown* host);
ACF_EXPORT ACFRESULT ACFGetSDKVersion(uint64_t* version);

using ACFStartupProc = ACFRESULT (*)(IACFUnknown*);
using ACFShutdownProc = ACFRESULT (*)(IACFUnknown*);
using ACFRegisterPluginProc = ACFRESULT (*)(IACFUnknown*, IACFUnknown**);
using ACFRegisterComponentProc = ACFRESULT (*)(IACFUnknown*, uint32_t, IACFUnknown**);
using ACFGetClassFactoryProc = ACFRESULT (*)(IACFUnknown*, const acfCLSID*, const acfIID*, void**);
using ACFCanUnloadNowProc = ACFRESULT (*)(IACFUnknown*);
using ACFGetSDKVersionProc = ACFRESULT (*)(uint64_t*);
