// The two factory procedures of the description, and the editor bridge the second one makes.
#include "platform/aax/AAX_IEffectGUI.h"
#include "platform/framework/IPlugAAX.h"

namespace {

class EditorBridge final : public AAX_IACFEffectGUI, public CACFUnknown {
 public:
  ~EditorBridge() override { Uninitialize(); }

  ACFRESULT QueryInterface(const acfIID& iid, void** ppOut) override {
    if (!ppOut) return ACF_E_INVALIDARG;
    if (iid == IID_IACFUnknown || iid == IID_IAAXEffectGUIV1) {
      *ppOut = static_cast<AAX_IACFEffectGUI*>(this);
      AddRef();
      return ACF_OK;
    }
    *ppOut = nullptr;
    return ACF_E_NOINTERFACE;
  }
  ACF_DECLARE_STANDARD_UNKNOWN()

  // Keeps a reference to the instance, so that it outlives the bridge's use of it.
  AAX_Result Initialize(AAX_IACFEffectParameters_V4* effect) override {
    if (!effect) return AAX_ERROR_NULL_ARGUMENT;
    effect->AddRef();
    Uninitialize();
    mEffect = effect;
    return AAX_SUCCESS;
  }

  AAX_Result Uninitialize() override {
    if (mEffect) mEffect->Release();
    mEffect = nullptr;
    return AAX_SUCCESS;
  }

  AAX_Result GetViewSize(int32_t* width, int32_t* height) const override {
    if (!width || !height) return AAX_ERROR_NULL_ARGUMENT;
    if (!mEffect) return AAX_ERROR_NOT_INITIALIZED;
    const IPlugAPIBase& plugin = Plugin();
    const int32_t savedWidth = plugin.SavedEditorWidth();
    const int32_t savedHeight = plugin.SavedEditorHeight();
    const float savedScale = plugin.SavedEditorScale();
    if (savedWidth != 0 && savedHeight != 0 && savedScale != 0.0f) {
      *width = static_cast<int32_t>(static_cast<float>(savedWidth) * savedScale);
      *height = static_cast<int32_t>(static_cast<float>(savedHeight) * savedScale);
    } else {
      *width = plugin.SizeLimits().width;
      *height = plugin.SizeLimits().height;
    }
    return AAX_SUCCESS;
  }

  // Opening a window comes with the graphics layer.
  AAX_Result AttachEditorWindow(void*) override { return AAX_ERROR_UNIMPLEMENTED; }
  AAX_Result DetachEditorWindow() override { return AAX_ERROR_UNIMPLEMENTED; }

 private:
  const IPlugAPIBase& Plugin() const {
    auto* effect = static_cast<AAX_IEffectParameters*>(mEffect);
    return static_cast<AAX_CIPlugParameters*>(static_cast<AAX_CEffectParameters*>(effect))->Plugin();
  }

  AAX_IACFEffectParameters_V4* mEffect = nullptr;
};

}  // namespace

IACFUnknown* NewPluginForHost() {
  try {
    InstanceInfo info;
    IPlugAAX* plugin = CreatePlugin(info);
    try {
      plugin->CreateHostParameters();
    } catch (...) {
      delete plugin;
      throw;
    }
    return static_cast<AAX_IACFEffectParameters_V4*>(static_cast<AAX_CIPlugParameters*>(plugin));
  } catch (...) {
    return nullptr;
  }
}

IACFUnknown* CreateEditorBridge() {
  try {
    return static_cast<AAX_IACFEffectGUI*>(new EditorBridge);
  } catch (...) {
    return nullptr;
  }
}
