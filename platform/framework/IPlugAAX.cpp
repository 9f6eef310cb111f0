/*
 * Builds the host binding's plug-in from its three bases, and passes parameter values and latency
 * to the host's controller. Nothing is sent while there is no controller.
 */
#include "platform/framework/IPlugAAX.h"

#include <cstdio>

IPlugAAX::IPlugAAX(const InstanceInfo&, const PluginConfig& config)
    : IPlugAPIBase(config),
      IPlugProcessor(config),
      AAX_CIPlugParameters(static_cast<IPlugAPIBase&>(*this), static_cast<IPlugProcessor&>(*this)) {}

IPlugAAX::~IPlugAAX() = default;

void IPlugAAX::TellHostParamValue(int32_t paramIdx, double normalized) {
  AAX_IController* controller = Controller();
  if (!controller) return;
  char id[16];
  // Host parameter ids are the one-based decimal index, so index 0 becomes "1".
  std::snprintf(id, sizeof id, "%d", static_cast<int>(paramIdx + 1));
  controller->PostSetValueRequest(id, normalized);
}

void IPlugAAX::TellHostLatency(int32_t samples) {
  if (AAX_IController* controller = Controller()) controller->SetSignalLatency(samples);
}
