/*
 * Takes one effect instance through its life. Open finds the setup record that matches the
 * configured stem formats, keeps its render procedure, and creates the effect-parameters object
 * through the module's class factory. Initialize then hands that object the controller, and the
 * destructor uninitialises and releases it. The parameter, chunk, idle and render calls in between
 * go straight to the plug-in, with host-side checks on pointers, counts and texts. LoadModule and
 * LoadInstance wrap these steps for commands and write each failure, with the module's assertion
 * reports, to err.
 */
#include "host/Instance.h"

#include <strings.h>

#include <cmath>

#include "host/Format.h"
#include "host/Paths.h"
#include "host/Report.h"

namespace tarnivo::host {

namespace {
// Room for a parameter ID with its terminator; used for the bypass ID and for each listed ID.
constexpr int32_t kIdCapacity = 64;
}

Instance::Instance(const InstanceConfig& config, std::unique_ptr<HostController> controller)
    : mConfig(config), mController(std::move(controller)) {}

std::unique_ptr<Instance> Instance::Create(const Module& module, const InstanceConfig& config, std::string* error) {
  std::unique_ptr<Instance> instance = Open(module, config, error);
  // A failed Initialize destroys the opened instance here. mInitialized is still false, so the
  // destructor releases the effect without calling Uninitialize.
  if (instance && !instance->Initialize(error)) return nullptr;
  return instance;
}

std::unique_ptr<Instance> Instance::Open(const Module& module, const InstanceConfig& config, std::string* error) {
  std::string local;
  // When the caller passes no error pointer, messages go to a local string, so every path below
  // can write to message.
  std::string& message = error ? *error : local;
  message.clear();

  const auto& effects = module.Description().effects;
  if (config.effectIndex >= effects.size()) {
    message = "the module describes no effect " + std::to_string(config.effectIndex);
    return nullptr;
  }
  AAX_RenderProc renderProc = nullptr;
  bool found = false;
  // The first component whose input and output stem formats both match is used; later matches are
  // ignored.
  for (const ComponentDescription& c : effects[config.effectIndex].components) {
    if (c.inputStemFormat == config.inputStemFormat && c.outputStemFormat == config.outputStemFormat) {
      renderProc = c.renderProc;
      found = true;
      break;
    }
  }
  if (!found) {
    message = "the module has no setup record for input " + StemFormatText(config.inputStemFormat) + " and output " +
              StemFormatText(config.outputStemFormat);
    return nullptr;
  }

  // The instance exists before the factory calls. Returning null on a later failure destroys it,
  // and while mEffect is still null the destructor does not touch the plug-in.
  std::unique_ptr<Instance> instance(new Instance(
      config, std::make_unique<HostController>(config.sampleRate, config.inputStemFormat, config.outputStemFormat)));
  instance->mRenderProc = renderProc;

  IACFClassFactory* factory = nullptr;
  ACFRESULT result = module.GetClassFactory(config.effectIndex, AAX_eProcID_EffectParameters, &factory);
  if (result != ACF_OK) {
    message = "the module gave no class factory for its effect parameters: code " + ResultText(result);
    return nullptr;
  }
  void* object = nullptr;
  result = factory->CreateInstance(nullptr, IID_IAAXEffectParametersV4, &object);
  // The factory is released whether or not creation succeeded.
  factory->Release();
  if (result != ACF_OK || !object) {
    // A success code with a null object is reported as ACF_E_FAIL.
    message = "creating an instance failed with code " + ResultText(result != ACF_OK ? result : ACF_E_FAIL);
    return nullptr;
  }
  instance->mEffect = static_cast<AAX_IACFEffectParameters_V4*>(object);
  return instance;
}

bool Instance::Initialize(std::string* error) {
  std::string local;
  std::string& message = error ? *error : local;
  message.clear();
  if (mInitialized) {
    message = "the instance is initialised already";
    return false;
  }
  const AAX_Result initialized = mEffect->Initialize(mController.get());
  if (initialized != AAX_SUCCESS) {
    message = "initialising the instance failed with code " + ResultText(initialized);
    return false;
  }
  mInitialized = true;
  return true;
}

Instance::~Instance() {
  if (mEffect) {
    if (mInitialized) mEffect->Uninitialize();
    mEffect->Release();
    mEffect = nullptr;
  }
}

std::string Instance::MasterBypassId() const {
  char id[kIdCapacity] = {};
  // The buffer starts zeroed. On failure the result is an empty ID, which ListParameters reads as
  // having no master bypass.
  if (mEffect->GetMasterBypassParameter(id, kIdCapacity) != AAX_SUCCESS) return "";
  return id;
}

const char* FindValueText(const AAX_SParameterInfo& info, double value) {
  for (int32_t k = 0; k < info.numValueTexts; ++k)
    if (info.valueTexts[k].value == value) return info.valueTexts[k].text;
  return nullptr;
}

AAX_Result Instance::ReadParameter(const std::string& id, bool isMasterBypass, HostParameter* out) const {
  HostParameter p{};
  p.id = id;
  p.isMasterBypass = isMasterBypass;
  AAX_Result r = mEffect->GetParameterInfo(id.c_str(), &p.info);
  if (r != AAX_SUCCESS) return r;
  // The plug-in's own texts come through fixed buffers; never trust them to be terminated.
  p.info.name[sizeof p.info.name - 1] = '\0';
  p.info.label[sizeof p.info.label - 1] = '\0';
  p.info.identifier[sizeof p.info.identifier - 1] = '\0';
  // Clamped to the range 0 to kMaxValueTexts, so the loop below and FindValueText never index past
  // valueTexts.
  if (p.info.numValueTexts < 0) p.info.numValueTexts = 0;
  if (p.info.numValueTexts > AAX_SParameterInfo::kMaxValueTexts)
    p.info.numValueTexts = AAX_SParameterInfo::kMaxValueTexts;
  for (int32_t i = 0; i < p.info.numValueTexts; ++i)
    p.info.valueTexts[i].text[sizeof p.info.valueTexts[i].text - 1] = '\0';
  r = mEffect->GetParameterDefaultNormalizedValue(id.c_str(), &p.defaultNormalized);
  if (r != AAX_SUCCESS) return r;
  r = ValueText(id, p.defaultNormalized, &p.defaultText);
  if (r != AAX_SUCCESS) return r;
  // When a value text's value equals the default in the parameter's unit exactly, that text
  // replaces the plug-in's text for the normalized default.
  if (const char* text = FindValueText(p.info, p.info.defaultValue)) p.defaultText = text;
  bool automatable = false;
  r = mEffect->GetParameterIsAutomatable(id.c_str(), &automatable);
  if (r != AAX_SUCCESS) return r;
  p.automatable = automatable;
  constexpr int32_t kMostStepTexts = 64;
  // Step texts are built only for discrete parameters with no value texts and 2 to 64 steps. With
  // numSteps 3 and a range of 0 to 10, the normalized values 0, 0.5 and 1 give the values 0, 5 and
  // 10. A step whose text fails is left out.
  if (p.info.kind == AAX_eParameterKind_Discrete && p.info.numValueTexts == 0 && p.info.numSteps >= 2 &&
      p.info.numSteps <= kMostStepTexts) {
    for (int32_t k = 0; k < p.info.numSteps; ++k) {
      const double normalized = static_cast<double>(k) / (p.info.numSteps - 1);
      std::string text;
      if (ValueText(id, normalized, &text) != AAX_SUCCESS) continue;
      p.stepTexts.emplace_back(p.info.minValue + normalized * (p.info.maxValue - p.info.minValue), text);
    }
  }
  *out = std::move(p);
  return AAX_SUCCESS;
}

AAX_Result Instance::ListParameters(std::vector<HostParameter>* out) const {
  if (!out) return AAX_ERROR_NULL_ARGUMENT;
  // Cleared first, so after a failure partway through, *out holds the parameters read before it.
  out->clear();
  int32_t count = 0;
  AAX_Result r = mEffect->GetNumberOfParameters(&count);
  if (r != AAX_SUCCESS) return r;
  const std::string bypassId = MasterBypassId();
  bool bypassListed = false;
  for (int32_t i = 0; i < count; ++i) {
    char id[kIdCapacity] = {};
    r = mEffect->GetParameterIDFromIndex(i, id, kIdCapacity);
    if (r != AAX_SUCCESS) return r;
    // An empty bypass ID never marks a parameter, even one whose own ID is empty.
    const bool isBypass = !bypassId.empty() && bypassId == id;
    bypassListed = bypassListed || isBypass;
    HostParameter p;
    r = ReadParameter(id, isBypass, &p);
    if (r != AAX_SUCCESS) return r;
    out->push_back(std::move(p));
  }
  if (!bypassId.empty() && !bypassListed) {
    HostParameter p;
    r = ReadParameter(bypassId, true, &p);
    if (r != AAX_SUCCESS) return r;
    out->push_back(std::move(p));
  }
  return AAX_SUCCESS;
}

std::string Instance::FindParameterId(const std::string& idOrName) const {
  std::vector<HostParameter> all;
  if (ListParameters(&all) != AAX_SUCCESS) return "";
  // Each call reads the whole list from the plug-in. The three passes go in order of precedence,
  // and within a pass the earliest parameter wins, so duplicate names resolve to the first one.
  for (const HostParameter& p : all)
    if (p.id == idOrName) return p.id;
  for (const HostParameter& p : all)
    if (idOrName == p.info.name) return p.id;
  for (const HostParameter& p : all)
    if (strcasecmp(idOrName.c_str(), p.info.name) == 0) return p.id;
  return "";
}

AAX_Result Instance::GetNormalized(const std::string& id, double* normalized) const {
  return mEffect->GetParameterNormalizedValue(id.c_str(), normalized);
}

AAX_Result Instance::SetNormalized(const std::string& id, double normalized) {
  return mEffect->SetParameterNormalizedValue(id.c_str(), normalized);
}

AAX_Result Instance::SetReal(const std::string& id, double real) {
  double normalized = 0.0;
  // The plug-in maps the real value to a normalized one; if that fails, its code is returned and
  // nothing is set.
  const AAX_Result r = mEffect->GetParameterNormalizedFromReal(id.c_str(), real, &normalized);
  if (r != AAX_SUCCESS) return r;
  return SetNormalized(id, normalized);
}

AAX_Result Instance::ValueText(const std::string& id, double normalized, std::string* text) const {
  if (!text) return AAX_ERROR_NULL_ARGUMENT;
  char buffer[64] = {};
  const AAX_Result r = mEffect->GetParameterValueString(id.c_str(), normalized, 32, buffer, sizeof buffer);
  // The last byte is set to a terminator whatever the plug-in wrote; *text changes only on
  // success.
  buffer[sizeof buffer - 1] = '\0';
  if (r == AAX_SUCCESS) *text = buffer;
  return r;
}

AAX_Result Instance::SaveChunk(StateRecord* record) const {
  if (!record) return AAX_ERROR_NULL_ARGUMENT;
  AAX_CTypeID id = 0;
  // Only the chunk at index 0 is saved.
  AAX_Result r = mEffect->GetChunkIDFromIndex(0, &id);
  if (r != AAX_SUCCESS) return r;
  uint32_t size = 0;
  r = mEffect->GetChunkSize(id, &size);
  if (r != AAX_SUCCESS) return r;
  // Sizes above INT32_MAX are refused, so the int32_t comparison with DataSize below cannot wrap.
  if (size > static_cast<uint32_t>(INT32_MAX)) return AAX_ERROR_INVALID_ARGUMENT;
  StateRecord filled(size);
  filled.Chunk()->fChunkID = id;
  r = mEffect->GetChunk(id, filled.Chunk());
  if (r != AAX_SUCCESS) return r;
  // *record is replaced only when the plug-in filled exactly the size it announced; otherwise it
  // is left untouched.
  if (filled.DataSize() != static_cast<int32_t>(size)) return AAX_ERROR_INVALID_ARGUMENT;
  *record = std::move(filled);
  return AAX_SUCCESS;
}

AAX_Result Instance::RestoreChunk(const StateRecord& record) {
  return mEffect->SetChunk(record.ChunkId(), record.Chunk());
}

AAX_Result Instance::CompareChunk(const StateRecord& record, bool* isEqual) const {
  return mEffect->CompareActiveChunk(record.Chunk(), isEqual);
}

AAX_Result Instance::Idle() { return mEffect->TimerWakeup(); }

AAX_Result Instance::Render(const float* const* inputs, int32_t numInputs, float* const* outputs, int32_t numOutputs,
                            int32_t numFrames) {
  if (!mRenderProc) return AAX_ERROR_UNIMPLEMENTED;
  // Channel counts must equal the stem formats' counts, for example 2 and 2 in the default stereo
  // setup; zero frames are accepted.
  if (numInputs != AAX_StemChannelCount(mConfig.inputStemFormat) ||
      numOutputs != AAX_StemChannelCount(mConfig.outputStemFormat) || numFrames < 0)
    return AAX_ERROR_INVALID_ARGUMENT;
  if (!inputs || !outputs) return AAX_ERROR_NULL_ARGUMENT;
  for (int32_t c = 0; c < numInputs; ++c)
    if (!inputs[c]) return AAX_ERROR_NULL_ARGUMENT;
  for (int32_t c = 0; c < numOutputs; ++c)
    if (!outputs[c]) return AAX_ERROR_NULL_ARGUMENT;
  // The context lives on this stack frame and is gone once the render procedure returns.
  AAX_SRenderContext context{mEffect, inputs, numInputs, outputs, numOutputs, numFrames};
  mRenderProc(&context);
  return AAX_SUCCESS;
}

std::unique_ptr<Module> LoadModule(const std::string& command, const std::string& path, HostServices& services,
                                   std::ostream& err) {
  LoadStatus status;
  std::unique_ptr<Module> module = Module::Load(path, services, &status);
  if (!module) {
    err << "tarnivo-host: " << command << ": " << status.message << "\n";
    // Printed after the message, so reports the module made while starting or registering appear
    // with the failure.
    PrintAssertionReports(err, services);
  }
  return module;
}

std::unique_ptr<Instance> LoadInstance(const std::string& command, const std::string& path,
                                       const InstanceConfig& config, bool initialize, HostServices& services,
                                       std::unique_ptr<Module>* module, std::ostream& err) {
  *module = LoadModule(command, path, services, err);
  if (!*module) return nullptr;
  std::string error;
  std::unique_ptr<Instance> instance =
      initialize ? Instance::Create(**module, config, &error) : Instance::Open(**module, config, &error);
  if (!instance) {
    err << "tarnivo-host: " << command << ": " << Quoted(path) << ": " << error << "\n";
    PrintAssertionReports(err, services);
  }
  return instance;
}

}  // namespace tarnivo::host
