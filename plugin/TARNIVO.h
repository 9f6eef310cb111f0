// The plug-in: its configuration, the derived DSP fields that the parameter mapping writes and the
// signal chain reads, and the signal records of the chain.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dsp/HalfBandDecimator.h"
#include "dsp/HalfBandFilter.h"
#include "dsp/ParamSmoother.h"
#include "dsp/StateVariableFilter.h"
#include "platform/framework/IPlugAAX.h"
#include "plugin/DspMembers.h"
#include "plugin/Parameters.h"
#include "plugin/RelaxedAtomic.h"

// The sample chain's sub-blocks: scratch kept with the instance rather than on the processing
// thread's stack, which would otherwise hold well over a hundred kilobytes of it.
struct ChainSubBlocks;
struct ChainSubBlocksDeleter {
  void operator()(ChainSubBlocks* subBlocks) const;
};
std::unique_ptr<ChainSubBlocks, ChainSubBlocksDeleter> MakeChainSubBlocks();

class TARNIVO final : public IPlugAAX {
 public:
  // [main thread] Only CreatePlugin constructs one, inside its lock.
  explicit TARNIVO(const InstanceInfo& info);
  ~TARNIVO() override;

  // [main or editor thread] Derives the fields of one parameter from its current value. An index
  // outside 0 .. 19 changes nothing. Writes fields only: no filter, no smoother, no call out.
  void HandleParamChange(int32_t paramIdx) override;

  // [processing thread] One block: Blend Link, smoother times, every filter design, then the sample
  // chain (or, switched off, a plain copy), then the latency report. Allocates nothing, locks nothing,
  // throws nothing; only the framework's ReportLatency may allocate.
  void RenderBlock(double** inputs, double** outputs, int32_t nFrames) override;
  // [main thread before any block, or processing thread just before a block] Clears the resamplers'
  // histories and snaps every smoother to its target; the band and input filters keep their states.
  void ResetDsp() override;

  // [main thread] The state chunk: the editor block (width, height, scale), then the 20 values.
  // Restoring resets nothing: blocks glide to the restored values as after any change.
  bool SaveState(IByteChunk& chunk) const override;
  int32_t LoadState(const IByteChunk& chunk, int32_t startPos) override;
  // [main thread] Compares the values after the editor block; the editor's size takes no part.
  bool CompareParamValues(const IByteChunk& chunk, int32_t startPos) const override;

  // [editor thread] The editor's two callables; their bodies are in editor/.
  IGraphics* CreateGraphics();
  void LayoutEditor(IGraphics* graphics);

  static PluginConfig MakeConfig();

  // Derived fields, each stored and loaded whole: written by HandleParamChange on the main or editor
  // thread and read by the processing thread, except where a field says otherwise.
  RelaxedAtomic<double> trimGain;
  RelaxedAtomic<int32_t> blendLink;
  // Set by the processing thread once Blend Link has copied the blends, taken by the editor thread's
  // idle hook (OnEditorIdle).
  std::atomic<bool> editorRefreshPending{false};
  RelaxedAtomic<int32_t> lowStep;
  RelaxedAtomic<int32_t> lowFreqHz;
  RelaxedAtomic<int32_t> midAStep;
  RelaxedAtomic<int32_t> midAFreqHz;
  RelaxedAtomic<int32_t> midBStep;
  RelaxedAtomic<int32_t> midBFreqHz;
  RelaxedAtomic<int32_t> highStep;
  RelaxedAtomic<int32_t> highFreqHz;
  RelaxedAtomic<double> lowGainDb;
  RelaxedAtomic<double> lowPot;
  RelaxedAtomic<double> midAGainDb;
  RelaxedAtomic<double> midAPot;
  RelaxedAtomic<double> midBGainDb;
  RelaxedAtomic<double> midBPot;
  RelaxedAtomic<double> highGainDb;
  RelaxedAtomic<double> highPot;
  RelaxedAtomic<double> lowBlend;
  // While Blend Link is on, the processing thread also writes these three, and their parameters'
  // values, from the Low Blend (ApplyBlendLink).
  RelaxedAtomic<double> midABlend;
  RelaxedAtomic<double> midBBlend;
  RelaxedAtomic<double> highBlend;
  RelaxedAtomic<double> highpassHz;
  RelaxedAtomic<double> lowpassKhz;
  RelaxedAtomic<double> inputAmount;
  RelaxedAtomic<double> driveA;
  RelaxedAtomic<double> driveN;
  RelaxedAtomic<double> outputGain;
  RelaxedAtomic<int32_t> powerOn;
  RelaxedAtomic<int32_t> oversampleFactor;
  RelaxedAtomic<int32_t> latencySamples;
  // Processing thread only, once constructed: the mid bells' Q, derived from their gains in every block.
  double midAQ = 0.0;
  double midBQ = 0.0;

  // Signal records: the processing thread's, and the reset's, never both at once. Each stage reaches
  // its own through the views below (and CircuitFilterBank's members).
  HalfBandFilter halfBandFilters[8];
  HalfBandDecimator halfBandDecimators[8];
  CircuitFilterBank circuitFilters;
  StateVariableFilter svFilters[12];
  double chainDenormalOffset = 0.0;
  ParamSmoother smoothers[kNumSmoothers];
  const std::unique_ptr<ChainSubBlocks, ChainSubBlocksDeleter> chainSubBlocks = MakeChainSubBlocks();

  // Views by stage over the flat arrays of records, left then right.
  // svFilters: circuit A of each band, then the input's high-pass and low-pass.
  StereoRecords<StateVariableFilter> LowShelf() { return {&svFilters[0], &svFilters[1]}; }
  StereoRecords<StateVariableFilter> MidABell() { return {&svFilters[2], &svFilters[3]}; }
  StereoRecords<StateVariableFilter> MidBBell() { return {&svFilters[4], &svFilters[5]}; }
  StereoRecords<StateVariableFilter> HighShelf() { return {&svFilters[6], &svFilters[7]}; }
  StereoRecords<StateVariableFilter> Highpass() { return {&svFilters[8], &svFilters[9]}; }
  StereoRecords<StateVariableFilter> Lowpass() { return {&svFilters[10], &svFilters[11]}; }
  // halfBandFilters: per input curve, each channel's up filter and then its down filter.
  CurveFilters CurveA() {
    return {{&halfBandFilters[0], &halfBandFilters[2]}, {&halfBandFilters[1], &halfBandFilters[3]}};
  }
  CurveFilters CurveN() {
    return {{&halfBandFilters[4], &halfBandFilters[6]}, {&halfBandFilters[5], &halfBandFilters[7]}};
  }
  // halfBandDecimators: circuit N's pair, then circuit A's, of each mid band.
  BandDecimators MidADecimators() {
    return {{&halfBandDecimators[0], &halfBandDecimators[1]}, {&halfBandDecimators[2], &halfBandDecimators[3]}};
  }
  BandDecimators MidBDecimators() {
    return {{&halfBandDecimators[4], &halfBandDecimators[5]}, {&halfBandDecimators[6], &halfBandDecimators[7]}};
  }

 protected:
  // [editor thread] Pushes the parameters to the editor once a block has linked the blends.
  void OnEditorIdle() override;

 private:
  void ApplyBlendLink();
  void DesignFilters(double fs);
  void RenderSwitchedOff(double** inputs, double** outputs, int32_t nFrames);
  void RunSampleChain(double** inputs, double** outputs, int32_t nFrames);
  void ReportLatencyIfChanged();

  void InitDspMembers();
  void InitDerivedFields();
  void DefineParameters();
};
