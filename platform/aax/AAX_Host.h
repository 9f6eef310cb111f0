// Interfaces the host implements and hands to the module: host services and the per-instance
// controller. Also the render context that the host passes to a registered render procedure.
#pragma once

#include "platform/aax/AAX.h"
#include "platform/aax/ACFUnknown.h"

class AAX_IACFEffectParameters_V4;

// Module-wide services; the host hands them over at registration and start-up.
class AAX_IHostServices : public IACFUnknown {
 public:
  virtual AAX_Result HandleAssertFailure(const char* file, int32_t line, const char* expression, int32_t flags) = 0;
  virtual AAX_Result Trace(int32_t priority, const char* message) = 0;

 protected:
  ~AAX_IHostServices() = default;
};

// Per-instance services, handed over in AAX_IACFEffectParameters::Initialize.
class AAX_IController : public IACFUnknown {
 public:
  virtual AAX_Result GetSampleRate(double* sampleRate) const = 0;
  // Stem formats of the configuration the instance was inserted with.
  virtual AAX_Result GetInputStemFormat(AAX_EStemFormat* format) const = 0;
  virtual AAX_Result GetOutputStemFormat(AAX_EStemFormat* format) const = 0;
  virtual AAX_Result SetSignalLatency(int32_t samples) = 0;
  virtual AAX_Result GetSignalLatency(int32_t* samples) const = 0;
  // A change that starts in the plug-in (its editor) and that the host should record and echo.
  virtual AAX_Result PostSetValueRequest(const char* parameterId, double normalized) = 0;

 protected:
  ~AAX_IController() = default;
};

// One block for one instance. Channel pointers follow the instance's stem formats.
struct AAX_SRenderContext {
  AAX_IACFEffectParameters_V4* instance;  // as the host got it from the factory
  const float* const* inputs;
  int32_t numInputs;
  float* const* outputs;
  int32_t numOutputs;
  int32_t numFrames;
};

// SDK side: the host services of this process, or null before the host handed them over.
void AAX_SetHostServices(AAX_IHostServices* services);
AAX_IHostServices* AAX_GetHostServices();

// Reports a failed check to the host's assertion handler when host services exist; otherwise
// does nothing. Never stops the caller.
void ReportAssertToHost(const char* file, int32_t line, const char* expression, int32_t flags);
