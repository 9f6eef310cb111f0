// The plug-in base of the host binding. A plug-in derives from this class alone. The object has four
// separately dispatched parts: the main part (IPlugAPIBase and its bases), the processor, the
// effect-parameters object the host holds, and the reference count beneath that.
#pragma once

#include "platform/aax/AAX_Collection.h"
#include "platform/framework/AAX_CIPlugParameters.h"
#include "platform/framework/IPlugAPIBase.h"
#include "platform/framework/IPlugConfig.h"
#include "platform/framework/IPlugProcessor.h"

class IPlugAAX : public IPlugAPIBase, public IPlugProcessor, public AAX_CIPlugParameters {
 public:
  // The instance information is not used by this binding. Throws std::bad_alloc; whatever was built
  // is released again before the exception leaves.
  IPlugAAX(const InstanceInfo& info, const PluginConfig& config);
  ~IPlugAAX() override;

 protected:
  void TellHostParamValue(int32_t paramIdx, double normalized) override;
  void TellHostLatency(int32_t samples) override;
};

// Provided by the plug-in: allocates and constructs one instance. Raises a failure rather than
// returning null.
IPlugAAX* CreatePlugin(const InstanceInfo& info);

// Factory procedures for the description. Each returns a new object with a reference count of zero,
// or null when it cannot be made: a failure raised while creating never reaches the host. The
// plug-in's host parameters exist from here on, before the host initialises the instance.
IACFUnknown* NewPluginForHost();
IACFUnknown* CreateEditorBridge();
