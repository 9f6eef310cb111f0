// The editor opened, used and closed on this thread while another renders audio with Blend Link on.
#include <atomic>
#include <thread>

#include "tests/editor/EditorFixture.h"

namespace editor_test {
namespace {

using EditorThreads = EditorFixture;

// Blend Link is switched on and passed to HandleParamChange before the audio thread starts, so
// every rendered block runs with the link while the editor opens, is used and closes three times.
TEST_F(EditorThreads, OpenUseAndCloseWhileAudioRenders) {
  SetValue(kParamBlendLink, 1.0);
  plugin->HandleParamChange(kParamBlendLink);
  plugin->PrepareForHost(48000.0, 2, 2);
  std::atomic<bool> stop{false};
  std::atomic<int32_t> blocks{0};
  std::thread audio([&] {
    std::vector<float> left(256, 0.1f), right(256, -0.1f), outL(256), outR(256);
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {outL.data(), outR.data()};
    // The loop runs until stop is set and at least 20 blocks are done, so some audio is always
    // rendered alongside the editor rounds.
    while (!stop.load(std::memory_order_relaxed) || blocks.load(std::memory_order_relaxed) < 20) {
      plugin->ProcessHostBlock(in, 2, out, 2, 256);
      blocks.fetch_add(1, std::memory_order_relaxed);
    }
  });
  for (int round = 0; round < 3; ++round) {
    IGraphics& g = Open();
    Drag(ControlOf(kParamLowBlend), {-10.0f, -10.0f, 5.0f});
    Drag(ControlOf(kParamLowGain), {-20.0f});
    const IRECT over = ControlOf(kParamOversampling).GetRECT();
    Click(over.MW(), over.MH());
    plugin->EditorIdleTick();
    g.DrawDirty();
    // Only round 1 resizes to scale 1.5; the others stay at 1.0, so closing after a scale change
    // is also covered.
    plugin->ApplyEditorSize(1004, 285, round == 1 ? 1.5f : 1.0f, true);
    g.DrawAll();
    plugin->CloseEditor();
  }
  stop.store(true);
  audio.join();
  EXPECT_GE(blocks.load(), 20);
  // With the link on, dragging Low Blend must have left Mid A Blend at the same value.
  EXPECT_EQ(Value(kParamMidABlend), Value(kParamLowBlend));
}

}  // namespace
}  // namespace editor_test
