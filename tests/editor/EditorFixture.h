// An instance of the plug-in with its editor open offscreen, the module's pictures and font found
// through the stored module handle, and a host that writes down what the editor tells it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/IControl.h"
#include "platform/framework/IGraphics.h"
#include "platform/os/OS.h"
#include "plugin/TARNIVO.h"

namespace editor_test {

class RecordingHost final : public IEditorHost {
 public:
  bool OfferPressToHost(int32_t paramIdx, const IMouseMod&) override {
    events.push_back("offer " + std::to_string(paramIdx));
    return takesPresses;
  }
  void BeginGesture(int32_t paramIdx) override { events.push_back("begin " + std::to_string(paramIdx)); }
  void EndGesture(int32_t paramIdx) override { events.push_back("end " + std::to_string(paramIdx)); }
  void ResizeView(int32_t width, int32_t height) override {
    events.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
  }
  // The gestures alone.
  std::vector<std::string> Gestures() const {
    std::vector<std::string> out;
    for (const std::string& e : events)
      if (e.rfind("begin", 0) == 0 || e.rfind("end", 0) == 0) out.push_back(e);
    return out;
  }
  bool takesPresses = false;
  std::vector<std::string> events;
};

inline void StoreTestModuleHandle() {
  static int self = 0;
  if (!GetStoredModuleHandle()) StoreModuleHandle(&self);
}

class EditorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    StoreTestModuleHandle();
    plugin = std::make_unique<TARNIVO>(InstanceInfo{});
    plugin->SetEditorHost(&host);
  }
  void TearDown() override {
    plugin->CloseEditor();
    plugin->SetEditorHost(nullptr);
  }

  IGraphics& Open() {
    plugin->OpenEditor(0);
    return *plugin->GetUI();
  }
  // The control bound to the parameter (the first one, there is one per parameter here).
  IControl& ControlOf(int32_t paramIdx) {
    IGraphics& g = *plugin->GetUI();
    for (int32_t i = 0; i < g.NControls(); ++i)
      if (g.GetControl(i)->GetParamIdx() == paramIdx) return *g.GetControl(i);
    ADD_FAILURE() << "no control for parameter " << paramIdx;
    return *g.GetControl(0);
  }
  double Normalized(int32_t paramIdx) const { return plugin->GetParam(paramIdx)->NormalizedValue(); }
  double Value(int32_t paramIdx) const { return plugin->GetParam(paramIdx)->Value(); }
  void SetValue(int32_t paramIdx, double v) {
    IParam& p = *plugin->GetParam(paramIdx);
    p.SetValue(ClampParamValue(p, v));
  }

  // Pointer gestures in logical units.
  void Press(float x, float y, IMouseMod mod = Left()) { plugin->GetUI()->OnMouseDown(x, y, mod); }
  void Release(float x, float y, IMouseMod mod = Left()) { plugin->GetUI()->OnMouseUp(x, y, mod); }
  void DoubleClick(float x, float y) { plugin->GetUI()->OnMouseDblClick(x, y, Left()); }
  void Click(float x, float y) {
    Press(x, y);
    Release(x, y);
  }
  // A press at the middle of the control, moves of dy each, then the release.
  void Drag(IControl& c, std::vector<float> moves, IMouseMod mod = Left()) {
    const float x = c.GetRECT().MW();
    float y = c.GetRECT().MH();
    Press(x, y, mod);
    for (float dy : moves) {
      y += dy;
      plugin->GetUI()->OnMouseMove(x, y, mod);
    }
    Release(x, y, mod);
  }
  static IMouseMod Left() {
    IMouseMod m;
    m.L = true;
    return m;
  }

  RecordingHost host;
  std::unique_ptr<TARNIVO> plugin;
};

}  // namespace editor_test
