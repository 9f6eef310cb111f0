// Drawing the editor offscreen: a full frame at scale 1 and 2, and the redraw after one knob step.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/framework/IControl.h"
#include "platform/framework/IGraphics.h"
#include "platform/os/OS.h"
#include "plugin/TARNIVO.h"

namespace {

std::unique_ptr<TARNIVO> OpenAt(float scale) {
  static int self = 0;
  if (!GetStoredModuleHandle()) StoreModuleHandle(&self);
  auto plugin = std::make_unique<TARNIVO>(InstanceInfo{});
  plugin->OpenEditor(0);
  plugin->ApplyEditorSize(1004, 285, scale, true);
  plugin->GetUI()->DrawAll();  // scales and caches the frames once
  return plugin;
}

void FullFrame(benchmark::State& state) {
  auto plugin = OpenAt(static_cast<float>(state.range(0)));
  IGraphics& g = *plugin->GetUI();
  for (auto _ : state) {
    g.DrawAll();
    benchmark::DoNotOptimize(g.GetCanvas().Pixels());
  }
  plugin->CloseEditor();
}
BENCHMARK(FullFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void KnobStepRedraw(benchmark::State& state) {
  auto plugin = OpenAt(static_cast<float>(state.range(0)));
  IGraphics& g = *plugin->GetUI();
  IControl* knob = nullptr;
  for (int32_t i = 0; i < g.NControls(); ++i)
    if (g.GetControl(i)->GetParamIdx() == kParamLowGain) knob = g.GetControl(i);
  double v = 0.5;
  for (auto _ : state) {
    v = v > 0.9 ? 0.1 : v + 1.0 / 60.0;
    knob->SetValueFromUserInput(v);  // also shows the bubble, as a drag does
    benchmark::DoNotOptimize(g.DrawDirty());
  }
  plugin->CloseEditor();
}
BENCHMARK(KnobStepRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
