// The two factory procedures of the description, and the editor bridge the second one makes: the
// host's path to opening, sizing, driving and closing the editor.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

#include "platform/aax/AAX_IEffectGUI.h"
#include "platform/framework/IGraphics.h"
#include "platform/framework/IPlugAAX.h"

namespace {

// Links the host's editor interface to the plug-in. It holds a counted reference to the effect
// object given in Initialize and reaches the plug-in through it. It also acts as the plug-in's
// editor host, passing gestures, mouse presses and view sizes to the host's view container.
class EditorBridge final : public AAX_IEffectGUI, private IEditorHost {
 public:
  ~EditorBridge() override { Uninitialize(); }

  // Keeps a reference to the instance, so that it outlives the bridge's use of it.
  AAX_Result Initialize(AAX_IACFEffectParameters_V4* effect) override {
    if (!effect) return AAX_ERROR_NULL_ARGUMENT;
    // The new reference is taken before the old one is released. Initialising again with the same
    // effect therefore never drops its count to zero in between.
    effect->AddRef();
    Uninitialize();
    mEffect = effect;
    return AAX_SUCCESS;
  }

  AAX_Result Uninitialize() override {
    if (mEffect) {
      // The editor is closed and its host link cleared before the reference is released, while the
      // plug-in can still be reached.
      DetachEditorWindow();
      mEffect->Release();
    }
    mEffect = nullptr;
    return AAX_SUCCESS;
  }

  AAX_Result GetViewSize(int32_t* width, int32_t* height) const override {
    if (!width || !height) return AAX_ERROR_NULL_ARGUMENT;
    if (!mEffect) return AAX_ERROR_NOT_INITIALIZED;
    const IPlugAPIBase& plugin = Plugin();
    // An open editor that reports its own size comes first. After that come the saved size and
    // scale, and failing those the configured default size.
    if (plugin.GetUI() && plugin.ReportEditorSize(width, height)) return AAX_SUCCESS;
    const int32_t savedWidth = plugin.SavedEditorWidth();
    const int32_t savedHeight = plugin.SavedEditorHeight();
    const float savedScale = plugin.SavedEditorScale();
    if (savedWidth != 0 && savedHeight != 0 && savedScale != 0.0f) {
      // Held as the opening will hold them, and the product within range before it is converted,
      // so that a stored size of any value gives a size.
      const EditorSizeLimits& l = plugin.SizeLimits();
      int32_t w = savedWidth, h = savedHeight;
      // Taking min and max of the limits keeps the clamp range valid even when the limits are
      // swapped. A max of 0 or less leaves that side unlimited.
      if (l.maxWidth > 0) w = std::clamp(w, std::min(l.minWidth, l.maxWidth), std::max(l.minWidth, l.maxWidth));
      if (l.maxHeight > 0) h = std::clamp(h, std::min(l.minHeight, l.maxHeight), std::max(l.minHeight, l.maxHeight));
      float scale = savedScale;
      if (!(scale >= IGraphics::kMinScaleFactor)) scale = IGraphics::kMinScaleFactor;  // NaN too
      if (scale > IGraphics::kMaxScaleFactor) scale = IGraphics::kMaxScaleFactor;
      auto pixels = [scale](int32_t units) {
        const float p = static_cast<float>(units) * scale;
        // 2147483520 is the largest float below 2^31, so the cast cannot overflow. For example,
        // 1000 units at scale 2 give 2000 pixels, and a negative product gives 0.
        return p >= 2147483520.0f ? INT32_MAX : (p > 0.0f ? static_cast<int32_t>(p) : 0);
      };
      *width = pixels(w);
      *height = pixels(h);
    } else {
      *width = plugin.SizeLimits().width;
      *height = plugin.SizeLimits().height;
    }
    return AAX_SUCCESS;
  }

  AAX_Result SetViewContainer(AAX_IViewContainer* container) override {
    mContainer = container;
    return AAX_SUCCESS;
  }

  AAX_Result AttachEditorWindow(void* nativeParent) override {
    if (!mEffect) return AAX_ERROR_NOT_INITIALIZED;
    IPlugAPIBase& plugin = Plugin();
    if (!plugin.HasEditor()) return AAX_ERROR_UNIMPLEMENTED;
    const auto parent = reinterpret_cast<uintptr_t>(nativeParent);
    plugin.SetEditorHost(this);
    try {
      const uintptr_t window = plugin.OpenEditor(parent);
      if (!plugin.GetUI()) return AAX_ERROR_NULL_OBJECT;
      // A null parent asks for no window, so a missing window is a failure only when a parent was
      // given.
      if (parent != 0 && window == 0) {
        // Asked for a window and got none: nothing stays open.
        plugin.CloseEditor();
        plugin.SetEditorHost(nullptr);
        return AAX_ERROR_INVALID_ARGUMENT;
      }
    } catch (const std::bad_alloc&) {
      plugin.CloseEditor();
      return AAX_ERROR_OUT_OF_MEMORY;
    }
    return AAX_SUCCESS;
  }

  AAX_Result DetachEditorWindow() override {
    if (!mEffect) return AAX_ERROR_NOT_INITIALIZED;
    IPlugAPIBase& plugin = Plugin();
    plugin.CloseEditor();
    plugin.SetEditorHost(nullptr);
    return AAX_SUCCESS;
  }

  AAX_Result SetScreenScale(float scale) override {
    if (!mEffect) return AAX_ERROR_NOT_INITIALIZED;
    // Accepts 0 to 8; the negated test also refuses NaN.
    if (!(scale >= 0.0f) || scale > 8.0f) return AAX_ERROR_INVALID_ARGUMENT;
    Plugin().SetHostScreenScale(scale);
    return AAX_SUCCESS;
  }

  AAX_Result SetEditorScale(float scale) override {
    if (!mEffect) return AAX_ERROR_NOT_INITIALIZED;
    IPlugAPIBase& plugin = Plugin();
    IGraphics* ui = plugin.GetUI();
    if (!ui) return AAX_ERROR_NULL_OBJECT;
    if (!std::isfinite(scale)) return AAX_ERROR_INVALID_ARGUMENT;
    // Keeps the editor's current size and applies the new scale to it.
    plugin.ApplyEditorSize(ui->Width(), ui->Height(), scale, true);
    return AAX_SUCCESS;
  }

  AAX_Result GetEditorWakeup(int32_t* fd, int32_t* msUntilFrame) const override {
    if (!fd || !msUntilFrame) return AAX_ERROR_NULL_ARGUMENT;
    if (!mEffect) return AAX_ERROR_NOT_INITIALIZED;
    const IGraphics* ui = Plugin().GetUI();
    const drawing::Window* window = ui ? ui->GetWindow() : nullptr;
    *fd = window ? window->FileDescriptor() : -1;
    *msUntilFrame = window ? window->MsUntilNextFrame() : -1;
    return AAX_SUCCESS;
  }

  AAX_Result ProcessEditorEvents(bool* gone) override {
    if (!gone) return AAX_ERROR_NULL_ARGUMENT;
    if (!mEffect) return AAX_ERROR_NOT_INITIALIZED;
    IGraphics* ui = Plugin().GetUI();
    drawing::Window* window = ui ? ui->GetWindow() : nullptr;
    *gone = window && !window->Pump();
    return AAX_SUCCESS;
  }

  AAX_Result WriteEditorSnapshot(const char* pngPath) override {
    if (!pngPath) return AAX_ERROR_NULL_ARGUMENT;
    if (!mEffect) return AAX_ERROR_NOT_INITIALIZED;
    IGraphics* ui = Plugin().GetUI();
    if (!ui) return AAX_ERROR_NULL_OBJECT;
    // Everything is drawn first, so the snapshot shows the current state. A failed write is
    // reported as an invalid argument.
    ui->DrawAll();
    return ui->GetCanvas().WritePng(pngPath) ? AAX_SUCCESS : AAX_ERROR_INVALID_ARGUMENT;
  }

 private:
  // The one-based decimal id the host knows a parameter by, the same form
  // IPlugAAX::TellHostParamValue uses.
  static void IdOf(int32_t paramIdx, char (&id)[16]) {
    std::snprintf(id, sizeof id, "%d", static_cast<int>(paramIdx + 1));
  }

  bool OfferPressToHost(int32_t paramIdx, const IMouseMod& mod) override {
    if (!mContainer) return false;
    char id[16];
    IdOf(paramIdx, id);
    uint32_t modifiers = 0;
    if (mod.S) modifiers |= AAX_IViewContainer::kShift;
    if (mod.C) modifiers |= AAX_IViewContainer::kControl;
    if (mod.A) modifiers |= AAX_IViewContainer::kAlt;
    if (mod.R) modifiers |= AAX_IViewContainer::kRightButton;
    bool taken = false;
    // The press counts as taken only when the call succeeds and the container says it took it.
    // With no container the editor keeps the press.
    return mContainer->HandleParameterMouseDown(id, modifiers, &taken) == AAX_SUCCESS && taken;
  }
  void BeginGesture(int32_t paramIdx) override {
    char id[16];
    IdOf(paramIdx, id);
    if (mContainer) mContainer->BeginParameterEdit(id);
  }
  void EndGesture(int32_t paramIdx) override {
    char id[16];
    IdOf(paramIdx, id);
    if (mContainer) mContainer->EndParameterEdit(id);
  }
  void ResizeView(int32_t width, int32_t height) override {
    if (mContainer) mContainer->SetViewSize(width, height);
  }

  IPlugAPIBase& Plugin() const {
    auto* effect = static_cast<AAX_IEffectParameters*>(mEffect);
    // Casts down through the parameters interfaces to the plug-in's parameters object, which is
    // what NewPluginForHost hands the host.
    return static_cast<AAX_CIPlugParameters*>(static_cast<AAX_CEffectParameters*>(effect))->Plugin();
  }

  AAX_IACFEffectParameters_V4* mEffect = nullptr;
  AAX_IViewContainer* mContainer = nullptr;
};

}  // namespace

// Creates the plug-in and its host parameters. If making the parameters throws, the plug-in is
// deleted before the exception is turned into null.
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
    // Returned through the V4 parameters interface, the same one the bridge's Plugin casts back
    // from.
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
