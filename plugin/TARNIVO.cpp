#include "plugin/TARNIVO.h"

#include <cmath>

#include "plugin/Config.h"

namespace {
// A stored size is held to what the corner handle reaches: half to twice the editor's size.
constexpr int32_t kEditorMinWidth = kEditorWidth / 2;    // 502
constexpr int32_t kEditorMaxWidth = kEditorWidth * 2;    // 2008
constexpr int32_t kEditorMinHeight = kEditorHeight / 2;  // 142: cut to a whole pixel, not rounded up
constexpr int32_t kEditorMaxHeight = kEditorHeight * 2;  // 570
}  // namespace

PluginConfig TARNIVO::MakeConfig() {
  PluginConfig c;
  c.paramCount = kNumParams;
  c.presetCount = 1;
  c.channelIoText = kChannelIoText;
  c.nameText = kPluginName;
  c.productText = kProductName;
  c.makerName = kMakerName;
  c.versionCode = kVersionCode;
  c.pluginCode = static_cast<int32_t>(kPluginCode);
  c.makerCode = static_cast<int32_t>(kMakerCode);
  c.initialLatency = 0;
  c.receivesMidi = 0;
  c.sendsMidi = 0;
  c.spareFlagA = 0;
  c.stateAsChunk = 1;
  c.pluginKind = 0;
  c.hasEditor = 1;
  c.editorWidth = kEditorWidth;
  c.editorHeight = kEditorHeight;
  c.editorMinWidth = kEditorMinWidth;
  c.editorMaxWidth = kEditorMaxWidth;
  c.editorMinHeight = kEditorMinHeight;
  c.editorMaxHeight = kEditorMaxHeight;
  c.spareFlagB = 0;
  c.spareText = "";
  return c;
}

TARNIVO::TARNIVO(const InstanceInfo& info) : IPlugAAX(info, MakeConfig()) {
  InitDspMembers();
  InitDerivedFields();
  DefineParameters();
  SetMakeGraphicsFunc([this]() -> IGraphics* { return CreateGraphics(); });
  SetLayoutFunc([this](IGraphics* graphics) { LayoutEditor(graphics); });
}

// The members own nothing; the base releases the framework's parts.
TARNIVO::~TARNIVO() = default;

// The values the mapping gives for every parameter's default, so that the first reset and the first
// block work on the defaults before any change has arrived.
void TARNIVO::InitDerivedFields() {
  trimGain.Store(1.0);
  blendLink.Store(0);
  editorRefreshPending.store(false, std::memory_order_relaxed);
  lowStep.Store(1);
  lowFreqHz.Store(35);
  midAStep.Store(1);
  midAFreqHz.Store(360);
  midBStep.Store(1);
  midBFreqHz.Store(360);
  highStep.Store(1);
  highFreqHz.Store(3333);
  lowGainDb.Store(0.0);
  lowPot.Store(0.5);
  midAGainDb.Store(0.0);
  midAPot.Store(0.5);
  midBGainDb.Store(0.0);
  midBPot.Store(0.5);
  highGainDb.Store(0.0);
  highPot.Store(0.5);
  lowBlend.Store(50.0);
  midABlend.Store(50.0);
  midBBlend.Store(50.0);
  highBlend.Store(50.0);
  highpassHz.Store(20.0);
  lowpassKhz.Store(20.0);
  inputAmount.Store(50.0);
  driveA.Store(std::pow(10.0, -16.0 / 20.0));
  driveN.Store(std::pow(10.0, -16.0 / 20.0));
  outputGain.Store(1.0);
  powerOn.Store(1);
  oversampleFactor.Store(0);
  midAQ = 0.05;
  midBQ = 0.05;
  latencySamples.Store(kLatencySamples);
}
