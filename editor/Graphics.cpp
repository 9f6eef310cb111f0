// The make-graphics callable: the editor's size, redraw rate and scale, and the module that holds its
// pictures and font.
#include "platform/framework/PlatformGraphics.h"
#include "platform/framework/PluginPlatform.h"
#include "plugin/Config.h"
#include "plugin/TARNIVO.h"

namespace {
constexpr int32_t kEditorFrameRate = 60;
constexpr float kEditorInitialScale = 1.0f;
}  // namespace

IGraphics* TARNIVO::CreateGraphics() {
  IGraphics* graphics = MakePlatformGraphics(*this, kEditorWidth, kEditorHeight, kEditorFrameRate, kEditorInitialScale);
  // Without the module's own handle the lookups search the host and find nothing.
  graphics->SetModuleHandle(GetStoredModuleHandle());
  return graphics;
}
