// One instance of a module's effect as a host holds it: created through the class factory of the
// effect-parameters procedure, initialised with its own controller, released at the end.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/HostController.h"
#include "host/HostServices.h"
#include "host/Module.h"
#include "host/StateFile.h"
#include "platform/aax/AAX_Host.h"
#include "platform/aax/AAX_IEffectParameters.h"

namespace tarnivo::host {

struct InstanceConfig {
  uint32_t effectIndex = 0;
  double sampleRate = 48000.0;
  AAX_EStemFormat inputStemFormat = AAX_eStemFormat_Stereo;
  AAX_EStemFormat outputStemFormat = AAX_eStemFormat_Stereo;
};

// What a host's parameter list shows of one host parameter.
struct HostParameter {
  std::string id;
  AAX_SParameterInfo info;  // name, unit, kind, steps, range and default in the parameter's unit
  double defaultNormalized;
  std::string defaultText;  // the default's value text, else the plug-in's text for it
  bool automatable;
  bool isMasterBypass;
  // A discrete parameter without value texts: the plug-in's text for each step, as the host shows
  // it ("Off", "On"), with the step's value in the parameter's unit.
  std::vector<std::pair<double, std::string>> stepTexts;
};

// The value text the parameter gives for value, as a host shows it; null where it gives none.
const char* FindValueText(const AAX_SParameterInfo& info, double value);

class Instance {
 public:
  // [main thread] Creates and initialises an instance of the effect in the configuration given.
  // The module must have a setup record with the configuration's stem formats. Null with a message
  // naming the step and its code on failure.
  static std::unique_ptr<Instance> Create(const Module& module, const InstanceConfig& config, std::string* error);
  // [main thread] The same without initialising: a host sets a saved session's values on the new
  // instance first, so that the instance's first reset already sees them. Initialize follows.
  static std::unique_ptr<Instance> Open(const Module& module, const InstanceConfig& config, std::string* error);
  // [main thread] Hands the instance its controller. Once only; false with a message on failure.
  bool Initialize(std::string* error);
  bool Initialized() const { return mInitialized; }

  // Uninitialises and releases the instance, then the controller.
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  AAX_IACFEffectParameters_V4& Effect() const { return *mEffect; }
  HostController& Controller() const { return *mController; }
  const InstanceConfig& Config() const { return mConfig; }

  // Every host parameter in the plug-in's order; the master bypass is marked, and listed last when
  // the plug-in does not count it among its parameters.
  AAX_Result ListParameters(std::vector<HostParameter>* out) const;
  std::string MasterBypassId() const;
  // An ID, else an exact name, else a name without regard to case. Empty when nothing matches.
  std::string FindParameterId(const std::string& idOrName) const;

  AAX_Result GetNormalized(const std::string& id, double* normalized) const;
  AAX_Result SetNormalized(const std::string& id, double normalized);
  // A value in the parameter's own unit, through the plug-in's mapping.
  AAX_Result SetReal(const std::string& id, double real);
  AAX_Result ValueText(const std::string& id, double normalized, std::string* text) const;

  // [main thread] The plug-in's state as a host saves it with a session: the ID of chunk 0, its size,
  // then a record of that size with the ID in its header, filled by the plug-in. A plug-in's code on
  // failure, or AAX_ERROR_INVALID_ARGUMENT when the size it filled in is not the one it gave.
  AAX_Result SaveChunk(StateRecord* record) const;
  // [main thread] Hands a saved record back under the ID in its header; the plug-in's code.
  AAX_Result RestoreChunk(const StateRecord& record);
  AAX_Result CompareChunk(const StateRecord& record, bool* isEqual) const;

  // [main thread] The host's idle call; a host makes it every 20 ms.
  AAX_Result Idle();

  // [processing thread] Renders one block through the render procedure of the setup record this
  // instance was created for; channel counts must match its stem formats.
  AAX_Result Render(const float* const* inputs, int32_t numInputs, float* const* outputs, int32_t numOutputs,
                    int32_t numFrames);

 private:
  Instance(const InstanceConfig& config, std::unique_ptr<HostController> controller);
  AAX_Result ReadParameter(const std::string& id, bool isMasterBypass, HostParameter* out) const;

  InstanceConfig mConfig;
  std::unique_ptr<HostController> mController;
  AAX_IACFEffectParameters_V4* mEffect = nullptr;
  AAX_RenderProc mRenderProc = nullptr;
  bool mInitialized = false;
};

// What a command does first: the module loaded, started and registered, then one instance of it in
// config (initialised, or only opened when initialize is false). The services must outlive the
// module. Null after telling err why, "tarnivo-host: COMMAND: ...", with the failed checks the
// module reported to the host; *module holds the module when that much succeeded.
std::unique_ptr<Module> LoadModule(const std::string& command, const std::string& path, HostServices& services,
                                   std::ostream& err);
std::unique_ptr<Instance> LoadInstance(const std::string& command, const std::string& path,
                                       const InstanceConfig& config, bool initialize, HostServices& services,
                                       std::unique_ptr<Module>* module, std::ostream& err);

}  // namespace tarnivo::host
