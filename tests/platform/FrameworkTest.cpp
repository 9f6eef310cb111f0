// The framework's own behaviour beneath any plug-in: the processor's defaults and block conversion,
// the editor queue and idle hook, latency reports and the editor bridge.
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "host/HostController.h"
#include "platform/aax/AAX_IEffectGUI.h"
#include "platform/framework/IPlugAAX.h"

namespace {

using tarnivo::host::HostController;

// Three parameters and a 300 by 200 editor: the editor bridge test below expects exactly these
// sizes back, and the processor tests rely on the "2-2" layout giving the plug-in two channels.
PluginConfig SmallConfig() {
  PluginConfig c;
  c.paramCount = 3;
  c.channelIoText = "1-1 2-2";
  c.hasEditor = 1;
  c.editorWidth = 300;
  c.editorHeight = 200;
  return c;
}

// Uses the framework's process; records what reaches the hooks it may override.
class SmallPlugin final : public IPlugAAX {
 public:
  // Each index below NParams() gets a real parameter from 0 to 10, so every slot the configuration
  // counts is defined before any test sets or pushes it.
  SmallPlugin() : IPlugAAX(InstanceInfo{}, SmallConfig()) {
    for (int32_t i = 0; i < NParams(); ++i)
      DefineRealParam(*GetParam(i), "p", 0, 0, 10, 1, "", 0, "", ShapeLinear(), 21, {});
  }
  void PushParamToEditor(int32_t paramIdx) override { pushed.push_back(paramIdx); }
  void ResetDsp() override { ++resets; }
  // Records how many pushes had happened when the idle hook ran, so a test can check that the hook
  // runs only after the queue has been drained.
  void OnEditorIdle() override { idleAfter.push_back(pushed.size()); }
  // Called once for each host change as it arrives, duplicates included, unlike the editor push,
  // which is queued.
  void HandleParamChange(int32_t paramIdx) override { changes.push_back(paramIdx); }

  std::vector<int32_t> pushed;
  std::vector<size_t> idleAfter;
  std::vector<int32_t> changes;
  int resets = 0;
};

// The plug-in base's composition, which the host's casts and the deletions through each part rely on.
static_assert(std::is_base_of_v<IPlugAPIBase, IPlugAAX> && std::is_base_of_v<IPlugProcessor, IPlugAAX> &&
              std::is_base_of_v<AAX_CIPlugParameters, IPlugAAX>);
// The plug-in reaches the editor delegate through its base chain, so the editor side can be
// reached by casting along that chain.
static_assert(std::is_base_of_v<IPluginBase, IPlugAPIBase> && std::is_base_of_v<IGEditorDelegate, IPluginBase> &&
              std::is_base_of_v<IEditorDelegate, IGEditorDelegate>);
static_assert(std::is_base_of_v<AAX_CEffectParameters, AAX_CIPlugParameters> &&
              std::is_base_of_v<AAX_IEffectParameters, AAX_CEffectParameters> &&
              std::is_base_of_v<AAX_IACFEffectParameters_V4, AAX_IEffectParameters> &&
              std::is_base_of_v<CACFUnknown, AAX_IEffectParameters>);
// With these destructors virtual, deleting the instance through any of these bases runs the whole
// plug-in destructor.
static_assert(std::has_virtual_destructor_v<IPlugProcessor> && std::has_virtual_destructor_v<CACFUnknown> &&
              std::has_virtual_destructor_v<IEditorDelegate>);

// Four bases with four distinct addresses means each part keeps its own vtable. The editor
// delegate's address equals the object's own, so it sits at offset zero.
TEST(PluginBase, FourSeparatelyDispatchedParts) {
  SmallPlugin plugin;
  const void* parts[] = {static_cast<IEditorDelegate*>(&plugin), static_cast<IPlugProcessor*>(&plugin),
                         static_cast<AAX_IACFEffectParameters_V4*>(&plugin), static_cast<CACFUnknown*>(&plugin)};
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = i + 1; j < 4; ++j) EXPECT_NE(parts[i], parts[j]) << i << " " << j;
  EXPECT_EQ(parts[0], static_cast<void*>(&plugin));
}

TEST(Processor, DefaultProcessCopiesAndSilencesWhatIsNotConnected) {
  SmallPlugin plugin;
  const float in0[4] = {0.5f, -0.25f, 1.0f, 0.125f};
  const float* inputs[] = {in0};
  // The two extra outputs start at 9, so reading zero back shows the framework wrote silence
  // rather than leaving them untouched.
  float out0[4] = {}, out1[4] = {9, 9, 9, 9}, out2[4] = {9, 9, 9, 9};
  float* outputs[] = {out0, out1, out2};
  // Mono in, three outputs: the second input is silent, the third output is beyond the plug-in's.
  plugin.ProcessHostBlock(inputs, 1, outputs, 3, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out0[i], in0[i]);
    EXPECT_EQ(out1[i], 0.0f);
    EXPECT_EQ(out2[i], 0.0f);
  }
}

// The initial block size is 512. Blocks of 256 and 512 fit and cause no reset. A block of 2048
// grows the buffers, resets once and still copies its last frame. Later shorter blocks and an
// empty block leave the count at one.
TEST(Processor, ALongerBlockGrowsTheBuffersAndResetsOnce) {
  SmallPlugin plugin;
  EXPECT_EQ(plugin.GetBlockSize(), 512);
  std::vector<float> in(2048, 0.5f), out(2048, 0.0f);
  const float* inputs[] = {in.data(), in.data()};
  float* outputs[] = {out.data(), out.data()};
  plugin.ProcessHostBlock(inputs, 2, outputs, 2, 256);
  plugin.ProcessHostBlock(inputs, 2, outputs, 2, 512);
  EXPECT_EQ(plugin.resets, 0);
  plugin.ProcessHostBlock(inputs, 2, outputs, 2, 2048);
  EXPECT_EQ(plugin.resets, 1);
  EXPECT_EQ(plugin.GetBlockSize(), 2048);
  EXPECT_EQ(out[2047], 0.5f);
  plugin.ProcessHostBlock(inputs, 2, outputs, 2, 1024);
  plugin.ProcessHostBlock(inputs, 2, outputs, 2, 0);
  EXPECT_EQ(plugin.resets, 1);
}

// Initialising takes the rate and the connected channel count from the host (mono gives one
// output) and resets once without reporting any parameter change. A latency report then updates
// the processor and reaches the host exactly once.
TEST(Processor, InitialisingStoresTheRateResetsAndLatencyReachesTheHost) {
  HostController controller{96000.0, AAX_eStemFormat_Mono,
                            AAX_eStemFormat_Mono};  // outlives the plug-in, which releases it
  SmallPlugin plugin;
  ASSERT_EQ(plugin.Initialize(&controller), AAX_SUCCESS);
  EXPECT_EQ(plugin.GetSampleRate(), 96000.0);
  EXPECT_EQ(plugin.CountConnectedChannels(kOutput), 1);
  EXPECT_EQ(plugin.resets, 1);
  EXPECT_TRUE(plugin.changes.empty());
  EXPECT_EQ(plugin.GetLatency(), 0);
  plugin.ReportLatency(32);
  EXPECT_EQ(plugin.GetLatency(), 32);
  EXPECT_EQ(controller.Latency(), 32);
  EXPECT_EQ(controller.LatencyReports(), 1);
}

TEST(EditorQueue, HostChangesReachTheEditorOnceOnItsNextTick) {
  HostController controller{48000.0, AAX_eStemFormat_Stereo,
                            AAX_eStemFormat_Stereo};  // outlives the plug-in, which releases it
  SmallPlugin plugin;
  ASSERT_EQ(plugin.Initialize(&controller), AAX_SUCCESS);
  // Host IDs are the index plus one: "3" is index 2 and "1" is index 0, which the changes {2, 0,
  // 2} show.
  ASSERT_EQ(plugin.SetParameterNormalizedValue("3", 0.5), AAX_SUCCESS);
  ASSERT_EQ(plugin.SetParameterNormalizedValue("1", 0.5), AAX_SUCCESS);
  ASSERT_EQ(plugin.SetParameterNormalizedValue("3", 0.7), AAX_SUCCESS);
  EXPECT_EQ(plugin.changes, (std::vector<int32_t>{2, 0, 2}));
  EXPECT_TRUE(plugin.pushed.empty());
  // The editor gets each changed index once, in the order {0, 2}, although index 2 changed twice
  // and changed first.
  plugin.TimerWakeup();
  EXPECT_EQ(plugin.pushed, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(plugin.idleAfter, std::vector<size_t>{2});  // the idle hook runs after the queue
  // With the queue empty, a tick pushes nothing but still calls the idle hook.
  plugin.EditorIdleTick();
  EXPECT_EQ(plugin.pushed.size(), 2u);
  EXPECT_EQ(plugin.idleAfter.size(), 2u);
  // Pushing everything sends all three parameters, taking the count from 2 to 5. Notifying all of
  // them calls the change hook for indices 0, 1 and 2 in turn.
  plugin.PushAllParamsToEditor();
  EXPECT_EQ(plugin.pushed.size(), 5u);
  plugin.NotifyAllParams(kParamSourcePreset);
  EXPECT_EQ(plugin.changes, (std::vector<int32_t>{2, 0, 2, 0, 1, 2}));
}

TEST(EditorBridge, ReportsTheViewSizeAndOpensNothingWithoutAGraphicsCallable) {
  SmallPlugin* plugin = new SmallPlugin;
  IACFUnknown* host = static_cast<AAX_IACFEffectParameters_V4*>(plugin);
  host->AddRef();
  IACFUnknown* object = CreateEditorBridge();
  ASSERT_NE(object, nullptr);
  void* found = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IAAXEffectGUIV1, &found), ACF_OK);
  auto* bridge = static_cast<AAX_IACFEffectGUI*>(found);
  int32_t width = 0, height = 0;
  // Before the bridge is initialised with the instance, it has no size to report.
  EXPECT_EQ(bridge->GetViewSize(&width, &height), AAX_ERROR_NOT_INITIALIZED);
  ASSERT_EQ(bridge->Initialize(static_cast<AAX_IACFEffectParameters_V4*>(plugin)), AAX_SUCCESS);
  ASSERT_EQ(bridge->GetViewSize(&width, &height), AAX_SUCCESS);
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 200);
  // A saved 300 wide at scale 2 is reported as 600.
  plugin->SetSavedEditorSize(300, 200, 2.0f);
  ASSERT_EQ(bridge->GetViewSize(&width, &height), AAX_SUCCESS);
  EXPECT_EQ(width, 600);
  // A stored size of any value converts in range, with the scale held as the opening holds it.
  for (float scale : {2.0f, 1e30f}) {
    plugin->SetSavedEditorSize(INT32_MAX, INT32_MAX, scale);
    ASSERT_EQ(bridge->GetViewSize(&width, &height), AAX_SUCCESS);
    EXPECT_EQ(width, INT32_MAX);
    EXPECT_EQ(height, INT32_MAX);
  }
  // At scale 3 the width is still 600, not 900, so the scale is bounded before it multiplies the
  // width.
  plugin->SetSavedEditorSize(300, 200, 3.0f);
  ASSERT_EQ(bridge->GetViewSize(&width, &height), AAX_SUCCESS);
  EXPECT_EQ(width, 600);
  // A null window is refused. Detaching when nothing was attached still succeeds.
  EXPECT_EQ(bridge->AttachEditorWindow(nullptr), AAX_ERROR_NULL_OBJECT);
  EXPECT_EQ(bridge->DetachEditorWindow(), AAX_SUCCESS);
  // The bridge holds the instance until it goes.
  const int32_t live = CACFUnknown::LiveObjectCount();
  host->Release();
  EXPECT_EQ(CACFUnknown::LiveObjectCount(), live);
  bridge->Release();
  // Only when the bridge is released do two objects go at once: the bridge and the instance it
  // held.
  EXPECT_EQ(CACFUnknown::LiveObjectCount(), live - 2);
}

}  // namespace

// The factory procedure the framework's entry calls back into; this program's plug-in is the small one.
IPlugAAX* CreatePlugin(const InstanceInfo&) { return new SmallPlugin; }
