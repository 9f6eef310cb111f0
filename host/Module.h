// A loaded module: the library, its seven entry points, and what its description told the host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/HostServices.h"
#include "platform/aax/AAX_Collection.h"
#include "platform/aax/AAX_Exports.h"
#include "platform/aax/AAX_IDescription.h"

namespace tarnivo::host {

struct ComponentDescription {
  struct AuxOutputStem {
    AAX_EStemFormat format;
    std::string name;
  };
  struct MIDINode {
    int32_t kind;  // AAX_EMIDINodeType
    std::string name;
    uint32_t mask;
  };

  AAX_EStemFormat inputStemFormat = AAX_eStemFormat_None;
  AAX_EStemFormat outputStemFormat = AAX_eStemFormat_None;
  std::vector<AuxOutputStem> auxOutputStems;
  bool hasSideChainInput = false;
  std::vector<MIDINode> midiNodes;
  std::vector<AAX_CTypeID> meterIds;
  std::vector<int32_t> privateDataSizes;
  std::vector<std::pair<int32_t, int64_t>> properties;  // in registration order
  AAX_RenderProc renderProc = nullptr;

  // The value of a property, or nullptr when the record does not set it.
  const int64_t* FindProperty(int32_t propertyId) const;
};

struct EffectDescription {
  std::string effectId;
  std::vector<std::string> names;
  std::vector<uint32_t> categories;
  std::vector<int32_t> procIds;
  std::vector<ComponentDescription> components;  // one per setup record
};

struct ModuleDescription {
  AAX_Result describeResult = AAX_SUCCESS;
  std::vector<std::string> packageNames;
  std::string manufacturerName;
  uint32_t packageVersion = 0;
  std::vector<EffectDescription> effects;
};

// Reads everything the description reports into plain host-side values.
AAX_Result ReadDescription(const AAX_IACFDescription& description, ModuleDescription* out);

enum class LoadFailure {
  kNone,
  kFileMissing,
  kNotLoadable,
  kForeignModule,  // a library without the entry points
  kStartupFailed,
  kRegistrationFailed,
};

struct LoadStatus {
  LoadFailure failure = LoadFailure::kNone;
  int32_t code = 0;     // the module's result code for start-up and registration failures
  std::string message;  // names the file
  bool ok() const { return failure == LoadFailure::kNone; }
};

class Module {
 public:
  // [main thread] Loads the library, starts it with the host services and registers it. The services
  // must outlive the module. Null with the reason in status when any step fails.
  static std::unique_ptr<Module> Load(const std::string& path, HostServices& services, LoadStatus* status);

  // Shuts the module down; the library is unloaded only when the module says it can be (no object of
  // it is alive any more), else it stays mapped so that live objects keep their code.
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const std::string& Path() const { return mPath; }
  const ModuleDescription& Description() const { return mDescription; }
  uint64_t SdkVersion() const { return mSdkVersion; }

  // One reference for the caller on success.
  ACFRESULT GetClassFactory(uint32_t effectIndex, int32_t procId, IACFClassFactory** factory) const;
  // The module's own answer: true when it can be unloaded now.
  bool CanUnloadNow() const;
  // Registers again and returns the description's result code; the new description replaces the
  // one kept.
  AAX_Result Register();

 private:
  struct EntryPoints {
    ACFRegisterPluginProc registerPlugin = nullptr;
    ACFGetClassFactoryProc getClassFactory = nullptr;
    ACFCanUnloadNowProc canUnloadNow = nullptr;
    ACFGetSDKVersionProc getSDKVersion = nullptr;
    ACFRegisterComponentProc registerComponent = nullptr;
    ACFStartupProc startup = nullptr;
    ACFShutdownProc shutdown = nullptr;
  };

  Module(std::string path, void* library, const EntryPoints& entries, HostServices& services);
  void CloseLibraryIfUnloadable();

  std::string mPath;
  void* mLibrary;
  EntryPoints mEntries;
  HostServices& mServices;
  bool mStarted = false;
  uint64_t mSdkVersion = 0;
  ModuleDescription mDescription;
};

}  // namespace tarnivo::host
