// The plug-in's state chunk as a host uses it: the bytes a new instance saves, save and restore of
// every value and derived field, older or damaged chunks, the comparison, the host's chunk calls,
// and a restore while blocks run on another thread (also run under the thread sanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "ChainFixture.h"
#include "platform/framework/IGraphics.h"
#include "platform/os/OS.h"
#include "plugin/Config.h"

namespace tarnivo::test {
namespace {

using Bytes = std::vector<uint8_t>;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The defaults in index order, as a new instance stores them.
const double kDefaults[kNumParams] = {0, 0, 50, 0, 0, 50, 0, 0, 50, 0, 0, 50, 20, 20, 50, 0, 0, 1, 0, 0};

template <typename T>
void Append(Bytes& b, T v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  b.insert(b.end(), p, p + sizeof v);
}

Bytes StateData(int32_t width, int32_t height, float scale, const std::vector<double>& values) {
  Bytes b;
  Append(b, width);
  Append(b, height);
  Append(b, scale);
  for (double v : values) Append(b, v);
  return b;
}

// A record of exactly the size its data needs, so that the address sanitizer sees any read past it.
struct Record {
  explicit Record(const Bytes& data, AAX_CTypeID id = kPluginCode) : bytes(AAX_ChunkRecordSize(data.size())) {
    Get()->fSize = static_cast<int32_t>(data.size());
    Get()->fChunkID = id;
    if (!data.empty()) std::memcpy(Get()->fData, data.data(), data.size());
  }
  AAX_SPlugInChunk* Get() { return reinterpret_cast<AAX_SPlugInChunk*>(bytes.data()); }
  Bytes bytes;
};

// As a host saves: the size, a record of that size with the ID filled in, then the contents.
Bytes SaveState(AAX_IACFEffectParameters_V4& host) {
  uint32_t size = 0;
  EXPECT_EQ(host.GetChunkSize(kPluginCode, &size), AAX_SUCCESS);
  Record record{Bytes(size)};
  EXPECT_EQ(host.GetChunk(kPluginCode, record.Get()), AAX_SUCCESS);
  EXPECT_EQ(record.Get()->fSize, static_cast<int32_t>(size));
  return Bytes(record.Get()->fData, record.Get()->fData + record.Get()->fSize);
}

// Every derived field, each as a double.
std::vector<double> DerivedFields(const TARNIVO& p) {
  return {p.trimGain.Load(),
          double(p.blendLink.Load()),
          double(p.lowStep.Load()),
          double(p.lowFreqHz.Load()),
          double(p.midAStep.Load()),
          double(p.midAFreqHz.Load()),
          double(p.midBStep.Load()),
          double(p.midBFreqHz.Load()),
          double(p.highStep.Load()),
          double(p.highFreqHz.Load()),
          p.lowGainDb.Load(),
          p.lowPot.Load(),
          p.midAGainDb.Load(),
          p.midAPot.Load(),
          p.midBGainDb.Load(),
          p.midBPot.Load(),
          p.highGainDb.Load(),
          p.highPot.Load(),
          p.lowBlend.Load(),
          p.midABlend.Load(),
          p.midBBlend.Load(),
          p.highBlend.Load(),
          p.highpassHz.Load(),
          p.lowpassKhz.Load(),
          p.inputAmount.Load(),
          p.driveA.Load(),
          p.driveN.Load(),
          p.outputGain.Load(),
          double(p.powerOn.Load()),
          double(p.oversampleFactor.Load()),
          double(p.latencySamples.Load())};
}

// Away from the default of every parameter, within every range.
std::vector<double> Changed() {
  return {3, 9.5, 12, 5, -7.25, 88, 2, 17, 0, 4, -18, 100, 335, 8, 100, -6, 12, 1, 1, 0};
}

class StateTest : public ::testing::Test {
 protected:
  AAX_IACFEffectParameters_V4& Host() { return *inst.plugin; }
  TARNIVO& Plugin() { return *inst.plugin; }
  double Value(int32_t i) { return Plugin().GetParam(i)->Value(); }
  std::vector<double> Values() {
    std::vector<double> v;
    for (int32_t i = 0; i < kNumParams; ++i) v.push_back(Value(i));
    return v;
  }
  void SetAll(const std::vector<double>& values) {
    for (int32_t i = 0; i < kNumParams; ++i) inst.Set(i, values[static_cast<size_t>(i)]);
  }

  Bytes Save() { return SaveState(Host()); }
  AAX_Result Restore(const Bytes& data) {
    Record record(data);
    return Host().SetChunk(kPluginCode, record.Get());
  }
  bool Compare(const Bytes& data, AAX_CTypeID id = kPluginCode) {
    Record record(data, id);
    bool equal = false;
    EXPECT_EQ(Host().CompareActiveChunk(record.Get(), &equal), AAX_SUCCESS);
    return equal;
  }
  double HostCopy(int32_t i) {
    double n = -1.0;
    EXPECT_EQ(Host().GetParameterNormalizedValue(std::to_string(i + 1).c_str(), &n), AAX_SUCCESS);
    return n;
  }

  Instance inst;
};

TEST_F(StateTest, ANewInstanceSavesTheEditorBlockOfZerosAndTheDefaults) {
  EXPECT_EQ(Save(), StateData(0, 0, 0.0f, std::vector<double>(kDefaults, kDefaults + kNumParams)));
  EXPECT_EQ(Save().size(), 172u);
}

TEST_F(StateTest, TheHostSeesOneChunkAndRefusesOtherIndexesAndIds) {
  int32_t count = 0;
  ASSERT_EQ(Host().GetNumberOfChunks(&count), AAX_SUCCESS);
  EXPECT_EQ(count, 1);
  AAX_CTypeID id = 1;
  EXPECT_EQ(Host().GetChunkIDFromIndex(0, &id), AAX_SUCCESS);
  EXPECT_EQ(id, AAX_FourCC("TRV1"));
  for (int32_t index : {1, -1, 2}) {
    id = 1;
    EXPECT_EQ(Host().GetChunkIDFromIndex(index, &id), AAX_ERROR_INVALID_CHUNK_INDEX) << index;
    EXPECT_EQ(id, 0u);
  }

  const AAX_CTypeID foreign = AAX_FourCC("TRV2");
  uint32_t size = 99;
  EXPECT_EQ(Host().GetChunkSize(foreign, &size), AAX_ERROR_INVALID_CHUNK_ID);
  EXPECT_EQ(size, 0u);
  Record out{Bytes(172)};
  EXPECT_EQ(Host().GetChunk(foreign, out.Get()), AAX_ERROR_INVALID_CHUNK_ID);

  // Refused whole: neither the values nor the editor's saved size change.
  Record in(StateData(800, 200, 1.5f, Changed()), foreign);
  EXPECT_EQ(Host().SetChunk(foreign, in.Get()), AAX_ERROR_INVALID_CHUNK_ID);
  EXPECT_EQ(Values(), std::vector<double>(kDefaults, kDefaults + kNumParams));
  EXPECT_EQ(Plugin().SavedEditorWidth(), 0);
  // Someone else's chunk says nothing about this state.
  EXPECT_TRUE(Compare(StateData(800, 200, 1.5f, Changed()), foreign));

  EXPECT_EQ(Host().SetChunk(kPluginCode, nullptr), AAX_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(Host().GetChunk(kPluginCode, nullptr), AAX_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(Host().GetChunkSize(kPluginCode, nullptr), AAX_ERROR_NULL_ARGUMENT);
}

TEST_F(StateTest, RestoringBringsBackEveryValueDerivedFieldAndHostCopy) {
  SetAll(Changed());
  const std::vector<double> changed = Values();
  Plugin().SetSavedEditorSize(1200, 340, 1.25f);
  const Bytes saved = Save();
  const std::vector<double> fields = DerivedFields(Plugin());
  EXPECT_EQ(Plugin().latencySamples.Load(), 96);

  SetAll(std::vector<double>(kDefaults, kDefaults + kNumParams));
  Plugin().SetSavedEditorSize(0, 0, 0.0f);
  ASSERT_NE(DerivedFields(Plugin()), fields);

  ASSERT_EQ(Restore(saved), AAX_SUCCESS);
  EXPECT_EQ(Values(), changed);
  EXPECT_EQ(DerivedFields(Plugin()), fields);
  EXPECT_EQ(Plugin().latencySamples.Load(), 96);
  for (int32_t i = 0; i < kNumParams; ++i) EXPECT_EQ(HostCopy(i), Plugin().GetParam(i)->NormalizedValue()) << i;
  EXPECT_EQ(Plugin().SavedEditorWidth(), 1200);
  EXPECT_EQ(Plugin().SavedEditorHeight(), 340);
  EXPECT_EQ(Plugin().SavedEditorScale(), 1.25f);
  EXPECT_EQ(Save(), saved);
}

// An older or damaged chunk that ends inside the values: the whole values it holds are restored,
// and every parameter without a whole value keeps its own. Taking a cut value as 0 would switch the
// power off at 148 bytes and send a cut high-pass value to 20 Hz.
TEST_F(StateTest, AChunkEndingInsideTheValuesRestoresOnlyTheWholeOnes) {
  SetAll(Changed());
  const std::vector<double> current = Values();
  std::vector<double> stored(kDefaults, kDefaults + kNumParams);
  stored[kParamHighpassFilter] = 100.0;
  stored[kParamBypass] = 0.0;  // must never come from a cut chunk
  stored[kParamOversampling] = 0.0;
  stored[kParamBlendLink] = 1.0;
  const Bytes whole = StateData(700, 250, 0.75f, stored);

  for (size_t length : {0u, 5u, 11u, 12u, 13u, 19u, 20u, 100u, 111u, 148u, 151u, 155u, 156u, 171u}) {
    SCOPED_TRACE(length);
    SetAll(current);
    Plugin().SetSavedEditorSize(900, 300, 1.0f);
    ASSERT_EQ(Restore(Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length))), AAX_SUCCESS);
    const size_t k = length < 12 ? 0 : (length - 12) / 8;
    for (int32_t i = 0; i < kNumParams; ++i)
      EXPECT_EQ(Value(i), static_cast<size_t>(i) < k ? stored[static_cast<size_t>(i)] : current[static_cast<size_t>(i)])
          << "parameter " << i;
    // A block that is not whole reads as zeros: the editor would open at its own size.
    EXPECT_EQ(Plugin().SavedEditorWidth(), length >= 4 ? 700 : 0);
    EXPECT_EQ(Plugin().SavedEditorScale(), length >= 12 ? 0.75f : 0.0f);
  }

  // The case an older chunk gives: 17 whole values, Bypass not among them. The power stays on.
  SetAll(current);
  ASSERT_EQ(Restore(Bytes(whole.begin(), whole.begin() + 148)), AAX_SUCCESS);
  EXPECT_EQ(Value(kParamTrim), stored[kParamTrim]);
  EXPECT_EQ(Value(kParamBypass), 1.0);
  EXPECT_EQ(Plugin().powerOn.Load(), 1);
  EXPECT_EQ(Value(kParamOversampling), 1.0);
  EXPECT_EQ(Plugin().latencySamples.Load(), 96);
  EXPECT_EQ(HostCopy(kParamBypass), 1.0);

  // Bytes after the 172nd are not read.
  Bytes longer = StateData(700, 250, 0.75f, stored);
  Append(longer, 123.0);
  ASSERT_EQ(Restore(longer), AAX_SUCCESS);
  EXPECT_EQ(Values(), stored);
}

TEST_F(StateTest, StoredValuesOutsideTheRangesOrNotFiniteAreClampedOrSkipped) {
  SetAll(Changed());
  const std::vector<double> before = Values();
  std::vector<double> stored(kDefaults, kDefaults + kNumParams);
  stored[kParamLowGain] = kNaN;
  stored[kParamHighpassFilter] = kInf;
  stored[kParamOutput] = -kInf;
  stored[kParamLowpassFilter] = 1e300;
  stored[kParamMidAFrequency] = 2.6;  // stepped: to the nearest step
  stored[kParamInput] = -5.0;
  ASSERT_EQ(Restore(StateData(800, 200, std::numeric_limits<float>::quiet_NaN(), stored)), AAX_SUCCESS);
  EXPECT_EQ(Value(kParamLowGain), before[kParamLowGain]);
  EXPECT_EQ(Value(kParamHighpassFilter), before[kParamHighpassFilter]);
  EXPECT_EQ(Value(kParamOutput), before[kParamOutput]);
  EXPECT_EQ(Plugin().outputGain.Load(), std::pow(10.0, before[kParamOutput] / 20.0));
  EXPECT_EQ(Value(kParamLowpassFilter), 20.0);
  EXPECT_EQ(Value(kParamMidAFrequency), 3.0);
  EXPECT_EQ(Plugin().midAFreqHz.Load(), 3200);
  EXPECT_EQ(Value(kParamInput), 0.0);
  EXPECT_EQ(Value(kParamLowBlend), 50.0);
  // A scale that is no number is kept as 0, never applied and never saved again.
  EXPECT_EQ(Plugin().SavedEditorScale(), 0.0f);
  const Bytes again = Save();
  float scale = -1.0f;
  std::memcpy(&scale, again.data() + 8, sizeof scale);
  EXPECT_EQ(scale, 0.0f);
}

TEST_F(StateTest, ComparisonTakesTheValuesWithinTheToleranceAndNotTheEditorBlock) {
  SetAll(Changed());
  const Bytes saved = Save();
  EXPECT_TRUE(Compare(saved));

  // The editor's size takes no part.
  Bytes resized = saved;
  const int32_t width = 2008;
  std::memcpy(resized.data(), &width, sizeof width);
  EXPECT_TRUE(Compare(resized));
  Plugin().SetSavedEditorSize(600, 200, 0.5f);
  EXPECT_TRUE(Compare(saved));

  struct Case {
    int32_t param;
    double delta;
    bool equal;
  };
  for (const Case& c :
       {Case{kParamLowGain, 1e-3, false}, Case{kParamHighpassFilter, 1e-3, false}, Case{kParamLowGain, 2e-7, true},
        Case{kParamBypass, -1.0, false}, Case{kParamLowGain, kNaN, false}}) {
    SCOPED_TRACE(c.param);
    Bytes changed = saved;
    double v = 0.0;
    const size_t at = 12 + 8 * static_cast<size_t>(c.param);
    std::memcpy(&v, changed.data() + at, sizeof v);
    v += c.delta;
    std::memcpy(changed.data() + at, &v, sizeof v);
    EXPECT_EQ(Compare(changed), c.equal);
  }
  const double blend = Value(kParamLowBlend);
  inst.Set(kParamLowBlend, 60.0);
  EXPECT_FALSE(Compare(saved));
  inst.Set(kParamLowBlend, blend);
  EXPECT_TRUE(Compare(saved));

  // Shorter than a whole state: never read past, never equal. Longer: the rest is not read.
  for (size_t length : {0u, 11u, 12u, 164u, 171u})
    EXPECT_FALSE(Compare(Bytes(saved.begin(), saved.begin() + static_cast<ptrdiff_t>(length)))) << length;
  Bytes longer = saved;
  longer.resize(200, 0xFF);
  EXPECT_TRUE(Compare(longer));
}

// The editor open offscreen: the block is its live size, a zero block leaves it alone, a stored
// size resizes it, and closing keeps what it had for the next opening.
TEST_F(StateTest, WithTheEditorOpenTheBlockIsItsLiveSize) {
  static int self = 0;
  if (!GetStoredModuleHandle()) StoreModuleHandle(&self);
  Plugin().OpenEditor(0);
  ASSERT_NE(Plugin().GetUI(), nullptr);
  const std::vector<double> defaults(kDefaults, kDefaults + kNumParams);
  EXPECT_EQ(Save(), StateData(1004, 285, 1.0f, defaults));

  ASSERT_EQ(Restore(StateData(0, 0, 0.0f, Changed())), AAX_SUCCESS);
  const Bytes afterZeros = Save();
  EXPECT_EQ(Bytes(afterZeros.begin(), afterZeros.begin() + 12), StateData(1004, 285, 1.0f, {}));
  ASSERT_EQ(Restore(StateData(1004, 285, 2.0f, defaults)), AAX_SUCCESS);
  EXPECT_EQ(Plugin().GetUI()->GetDrawScale(), 2.0f);
  EXPECT_EQ(Plugin().GetUI()->PixelWidth(), 2008);
  EXPECT_EQ(Save(), StateData(1004, 285, 2.0f, defaults));

  Plugin().CloseEditor();
  EXPECT_EQ(Save(), StateData(1004, 285, 2.0f, defaults));
  Plugin().OpenEditor(0);
  EXPECT_EQ(Plugin().GetUI()->GetDrawScale(), 2.0f);
  Plugin().CloseEditor();
}

// A restore reaches the chain the way any parameter change does: an instance that restores a state
// and one that gets the same values from the host render the same bits, smoothers gliding, nothing
// reset.
TEST_F(StateTest, ARestoreGlidesLikeAnyParameterChange) {
  std::vector<double> target = Changed();
  target[kParamOutput] = 12.0;
  // Saved from values that came the host's way, so that both instances hold the same bits.
  Instance source;
  for (int32_t i = 0; i < kNumParams; ++i) source.Set(i, target[static_cast<size_t>(i)]);
  Record record(SaveState(*source.plugin));
  Instance viaHost;

  std::mt19937 rng(7);
  std::uniform_real_distribution<double> uni(-0.25, 0.25);
  std::vector<double> inL(256), inR(256);
  auto render = [&](Instance& i, std::vector<double>& out) {
    std::vector<double> l(256), r(256);
    i.Render(inL.data(), inR.data(), l.data(), r.data(), 256);
    out.insert(out.end(), l.begin(), l.end());
    out.insert(out.end(), r.begin(), r.end());
  };
  std::vector<double> restoredOut, hostOut;
  for (int block = 0; block < 40; ++block) {
    for (size_t n = 0; n < inL.size(); ++n) {
      inL[n] = uni(rng);
      inR[n] = uni(rng);
    }
    if (block == 10) {
      ASSERT_EQ(inst.plugin->SetChunk(kPluginCode, record.Get()), AAX_SUCCESS);
      for (int32_t i = 0; i < kNumParams; ++i) viaHost.Set(i, target[static_cast<size_t>(i)]);
    }
    render(inst, restoredOut);
    render(viaHost, hostOut);
    // One block after the restore the trim is still on its way from 0 dB to its new value.
    if (block == 10) {
      const double trim = inst.plugin->smoothers[kSmoothTrim].z;
      EXPECT_GT(trim, 1.0);
      EXPECT_LT(trim, inst.plugin->trimGain.Load() * 0.9);
    }
  }
  EXPECT_TRUE(SameBits(restoredOut, hostOut));
}

TEST(StateThreadsTest, RestoringWhileBlocksRunOnAnotherThread) {
  Instance inst;
  const std::vector<double> a(kDefaults, kDefaults + kNumParams);
  std::vector<double> b = Changed();
  Record recordA(StateData(0, 0, 0.0f, a));
  Record recordB(StateData(1004, 285, 1.0f, b));

  std::atomic<bool> done{false};
  std::atomic<int64_t> blocks{0};
  std::atomic<int64_t> nonFinite{0};
  std::thread audio([&] {
    std::vector<double> in(128, 0.1), outL(128), outR(128);
    int64_t bad = 0;
    while (!done.load()) {
      inst.Render(in.data(), in.data(), outL.data(), outR.data(), 128);
      for (size_t i = 0; i < 128; ++i) bad += !std::isfinite(outL[i]) + !std::isfinite(outR[i]);
      blocks.fetch_add(1);
    }
    nonFinite.store(bad);
  });
  while (blocks.load() == 0) std::this_thread::yield();
  // Until the blocks have surely overlapped the restores, and B last.
  for (int i = 0; i < 400 || blocks.load() < 200 || i % 2 != 0; ++i) {
    Record& r = i % 2 ? recordB : recordA;
    ASSERT_EQ(inst.plugin->SetChunk(kPluginCode, r.Get()), AAX_SUCCESS);
    bool equal = false;
    inst.plugin->CompareActiveChunk(r.Get(), &equal);
    EXPECT_TRUE(equal);
    uint32_t size = 0;
    inst.plugin->GetChunkSize(kPluginCode, &size);
    EXPECT_EQ(size, 172u);
  }
  done.store(true);
  audio.join();
  EXPECT_EQ(nonFinite.load(), 0);
  for (int32_t i = 0; i < kNumParams; ++i) EXPECT_EQ(inst.plugin->GetParam(i)->Value(), b[static_cast<size_t>(i)]);
}

}  // namespace
}  // namespace tarnivo::test
