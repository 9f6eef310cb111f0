// The parameter-change mapping, rule by rule: which fields one value writes, and that it writes no
// other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin/TARNIVO.h"

namespace {

using Fields = std::map<std::string, double>;

// Reads every mapped field through Load into a map keyed by field name, so two snapshots compare
// as wholes with std::map equality and a stray write to any listed field shows up; fields left out
// of this list are never checked by any test here.
Fields Snapshot(const TARNIVO& p) {
  return {
      {"trimGain", p.trimGain.Load()},
      {"blendLink", p.blendLink.Load()},
      {"lowStep", p.lowStep.Load()},
      {"lowFreqHz", p.lowFreqHz.Load()},
      {"midAStep", p.midAStep.Load()},
      {"midAFreqHz", p.midAFreqHz.Load()},
      {"midBStep", p.midBStep.Load()},
      {"midBFreqHz", p.midBFreqHz.Load()},
      {"highStep", p.highStep.Load()},
      {"highFreqHz", p.highFreqHz.Load()},
      {"lowGainDb", p.lowGainDb.Load()},
      {"lowPot", p.lowPot.Load()},
      {"midAGainDb", p.midAGainDb.Load()},
      {"midAPot", p.midAPot.Load()},
      {"midBGainDb", p.midBGainDb.Load()},
      {"midBPot", p.midBPot.Load()},
      {"highGainDb", p.highGainDb.Load()},
      {"highPot", p.highPot.Load()},
      {"lowBlend", p.lowBlend.Load()},
      {"midABlend", p.midABlend.Load()},
      {"midBBlend", p.midBBlend.Load()},
      {"highBlend", p.highBlend.Load()},
      {"highpassHz", p.highpassHz.Load()},
      {"lowpassKhz", p.lowpassKhz.Load()},
      {"inputAmount", p.inputAmount.Load()},
      {"driveA", p.driveA.Load()},
      {"driveN", p.driveN.Load()},
      {"outputGain", p.outputGain.Load()},
      {"powerOn", p.powerOn.Load()},
      {"oversampleFactor", p.oversampleFactor.Load()},
      {"latencySamples", p.latencySamples.Load()},
  };
}

// One delivered value and the fields it should change; an empty expected map means the value
// matches no rule and every snapshotted field must keep its value.
struct MappingCase {
  const char* what;
  int32_t index;
  double value;
  Fields expected;                              // the fields that change; all others keep their values
  // Delivered and handled before the baseline snapshot, so the field starts away from the value
  // the case expects; e.g. "low frequency 0" first moves to step 4 with 3.0, so writing lowStep 1
  // and lowFreqHz 35 is seen as a change rather than the default left alone.
  std::optional<double> before = std::nullopt;  // a value the parameter takes first
};

// Found by gtest through argument-dependent lookup, so failure messages print the case's label
// instead of its raw bytes.
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.what; }
// "low gain -18" as "low_gain_minus18".
std::string CaseName(const testing::TestParamInfo<MappingCase>& info) {
  // gtest needs names of letters, digits and underscores only, and unique within the suite.
  std::string name;
  for (const char* c = info.param.what; *c != '\0'; ++c) {
    // Spelling out the signs keeps "low gain +18" and "low gain -18" apart; mapped to '_' both
    // would become "low_gain__18".
    if (*c == '+') {
      name += "plus";
    } else if (*c == '-') {
      name += "minus";
    } else {
      // The cast to unsigned char keeps isalnum defined for characters with the high bit set.
      name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
  }
  return name;
}

// Stored as given, without the framework's clamp, so that the rules see values a clamp never lets
// through as well.
void Deliver(TARNIVO& p, int32_t index, double value) {
  // A failing ASSERT here returns from Deliver only; the calling test goes on, with the failure
  // recorded.
  ASSERT_TRUE(p.GetParam(index)->SetValue(value));
  // The rule reads the value the parameter now stores, so SetValue has to come first.
  p.HandleParamChange(index);
}

class ParamMappingTest : public ::testing::TestWithParam<MappingCase> {};

// Builds the expected snapshot as the starting snapshot overlaid with the case's fields, delivers
// the value, and compares every field, so both the named writes and the absence of any other write
// are checked.
TEST_P(ParamMappingTest, WritesItsFieldsAndNoOther) {
  const MappingCase& c = GetParam();
  TARNIVO plugin{InstanceInfo{}};
  if (c.before) Deliver(plugin, c.index, *c.before);
  Fields expected = Snapshot(plugin);
  for (const auto& [name, value] : c.expected) {
    // Catches a misspelt field name: operator[] would otherwise add a new key, and got.at would
    // then throw instead of reporting the name.
    ASSERT_TRUE(expected.count(name)) << name;
    expected[name] = value;
  }
  Deliver(plugin, c.index, c.value);
  // The tolerance is about one ulp of 1 scaled by the value: 2.3e-16 for pots near 0.01 and about
  // 1.1e-12 for 4800 Hz, which leaves whole-number fields effectively exact.
  const Fields got = Snapshot(plugin);
  // Within a bit or two of the operands' scale: the mid pots at +18 dB come out of a cancellation.
  for (const auto& [name, value] : expected)
    EXPECT_NEAR(got.at(name), value, 2.3e-16 * std::max(1.0, std::abs(value))) << name;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Decibels to linear amplitude: Db(24) is about 15.85, Db(-24) about 0.0631, Db(0) exactly 1.
double Db(double db) { return std::pow(10.0, db / 20.0); }

// The gain cases expect a pot spread over 0.01 to 0.99, rising with gain for low (3.14159 gives
// 21.14159 / 36 * 0.98 + 0.01) and falling for the mids (9 gives 9 / 36 * 0.98 + 0.01 = 0.255),
// while high covers 0 to 1 (9 gives 27 / 36 = 0.75). Input runs 80 dB across 0 to 100 in opposite
// directions: 25 gives driveA -56 + 20 = -36 dB and driveN 24 - 20 = 4 dB. Step values are
// expected truncated, 2.7 acting as 2, and values outside 32 bits match nothing.
INSTANTIATE_TEST_SUITE_P(
    Rules, ParamMappingTest,
    ::testing::Values(
        MappingCase{"low frequency 0", kParamLowFrequency, 0, {{"lowStep", 1}, {"lowFreqHz", 35}}, 3.0},
        MappingCase{"low frequency 1", kParamLowFrequency, 1, {{"lowStep", 2}, {"lowFreqHz", 60}}},
        MappingCase{"low frequency 2", kParamLowFrequency, 2, {{"lowStep", 3}, {"lowFreqHz", 110}}},
        MappingCase{"low frequency 3", kParamLowFrequency, 3, {{"lowStep", 4}, {"lowFreqHz", 220}}},
        MappingCase{"low frequency 4 matches nothing", kParamLowFrequency, 4, {}, 2.0},
        MappingCase{"low frequency -1 matches nothing", kParamLowFrequency, -1, {}, 2.0},
        MappingCase{"a fraction is truncated", kParamLowFrequency, 2.7, {{"lowStep", 3}, {"lowFreqHz", 110}}},
        MappingCase{"beyond 32 bits matches nothing", kParamLowFrequency, 4294967296.0, {}, 1.0},
        MappingCase{"below 32 bits matches nothing", kParamLowFrequency, -3e9, {}, 1.0},
        MappingCase{"mid B 0", kParamMidBFrequency, 0, {{"midBStep", 1}, {"midBFreqHz", 360}}, 5.0},
        MappingCase{"mid B 1", kParamMidBFrequency, 1, {{"midBStep", 2}, {"midBFreqHz", 700}}},
        MappingCase{"mid B 2", kParamMidBFrequency, 2, {{"midBStep", 3}, {"midBFreqHz", 1600}}},
        MappingCase{"mid B 3 is 3200 Hz", kParamMidBFrequency, 3, {{"midBStep", 4}, {"midBFreqHz", 3200}}},
        MappingCase{"mid B 4", kParamMidBFrequency, 4, {{"midBStep", 5}, {"midBFreqHz", 4800}}},
        MappingCase{"mid B 5", kParamMidBFrequency, 5, {{"midBStep", 6}, {"midBFreqHz", 7200}}},
        MappingCase{"mid B 6 matches nothing", kParamMidBFrequency, 6, {}, 2.0},
        MappingCase{"mid A 3 is 3200 Hz", kParamMidAFrequency, 3, {{"midAStep", 4}, {"midAFreqHz", 3200}}},
        MappingCase{"mid A 5", kParamMidAFrequency, 5, {{"midAStep", 6}, {"midAFreqHz", 7200}}},
        MappingCase{"mid A 6 matches nothing", kParamMidAFrequency, 6, {}, 1.0},
        MappingCase{"high 0", kParamHighFrequency, 0, {{"highStep", 1}, {"highFreqHz", 3333}}, 4.0},
        MappingCase{"high 1 is 4666 Hz", kParamHighFrequency, 1, {{"highStep", 2}, {"highFreqHz", 4666}}},
        MappingCase{"high 2 is 6666 Hz", kParamHighFrequency, 2, {{"highStep", 3}, {"highFreqHz", 6666}}},
        MappingCase{"high 3", kParamHighFrequency, 3, {{"highStep", 4}, {"highFreqHz", 8333}}},
        MappingCase{"high 4", kParamHighFrequency, 4, {{"highStep", 5}, {"highFreqHz", 10000}}},
        MappingCase{"high 5 matches nothing", kParamHighFrequency, 5, {}, 2.0},
        MappingCase{"low gain -18", kParamLowGain, -18, {{"lowGainDb", -18}, {"lowPot", 0.01}}},
        MappingCase{"low gain +18", kParamLowGain, 18, {{"lowGainDb", 18}, {"lowPot", 0.99}}},
        MappingCase{"low gain 3.14159",
                    kParamLowGain,
                    3.14159,
                    {{"lowGainDb", 3.14159}, {"lowPot", 21.14159 / 36.0 * 0.98 + 0.01}}},
        MappingCase{"mid B gain +18", kParamMidBGain, 18, {{"midBGainDb", 18}, {"midBPot", 0.01}}},
        MappingCase{"mid B gain 9", kParamMidBGain, 9, {{"midBGainDb", 9}, {"midBPot", 0.255}}},
        MappingCase{"mid A gain +18", kParamMidAGain, 18, {{"midAGainDb", 18}, {"midAPot", 0.01}}},
        MappingCase{"mid A gain -18", kParamMidAGain, -18, {{"midAGainDb", -18}, {"midAPot", 0.99}}},
        MappingCase{"high gain -18", kParamHighGain, -18, {{"highGainDb", -18}, {"highPot", 0.0}}},
        MappingCase{"high gain 9", kParamHighGain, 9, {{"highGainDb", 9}, {"highPot", 0.75}}},
        MappingCase{"low blend", kParamLowBlend, 30, {{"lowBlend", 30}}},
        MappingCase{"mid B blend", kParamMidBBlend, 0, {{"midBBlend", 0}}},
        MappingCase{"mid A blend", kParamMidABlend, 100, {{"midABlend", 100}}},
        MappingCase{"high blend", kParamHighBlend, 70, {{"highBlend", 70}}},
        MappingCase{"highpass", kParamHighpassFilter, 335, {{"highpassHz", 335}}},
        MappingCase{"lowpass", kParamLowpassFilter, 8, {{"lowpassKhz", 8}}},
        MappingCase{"input 100", kParamInput, 100, {{"inputAmount", 100}, {"driveA", Db(24)}, {"driveN", Db(-56)}}},
        MappingCase{"input 0", kParamInput, 0, {{"inputAmount", 0}, {"driveA", Db(-56)}, {"driveN", Db(24)}}},
        MappingCase{"input 25", kParamInput, 25, {{"inputAmount", 25}, {"driveA", Db(-36)}, {"driveN", Db(4)}}},
        MappingCase{"output -24", kParamOutput, -24, {{"outputGain", Db(-24)}}},
        MappingCase{"output +24", kParamOutput, 24, {{"outputGain", Db(24)}}},
        MappingCase{"trim -24", kParamTrim, -24, {{"trimGain", Db(-24)}}},
        MappingCase{"trim 0 after +6", kParamTrim, 0, {{"trimGain", 1.0}}, 6.0},
        MappingCase{"bypass 0 switches off", kParamBypass, 0, {{"powerOn", 0}}},
        MappingCase{"bypass 1 switches on", kParamBypass, 1, {{"powerOn", 1}}, 0.0},
        MappingCase{"bypass 2 matches nothing", kParamBypass, 2, {}, 0.0},
        MappingCase{"oversampling on", kParamOversampling, 1, {{"oversampleFactor", 2}, {"latencySamples", 96}}},
        MappingCase{"oversampling off", kParamOversampling, 0, {{"oversampleFactor", 0}, {"latencySamples", 32}}, 1.0},
        MappingCase{"oversampling -1 matches nothing", kParamOversampling, -1, {}, 1.0},
        MappingCase{"blend link on", kParamBlendLink, 1, {{"blendLink", 1}}},
        MappingCase{"blend link off", kParamBlendLink, 0, {{"blendLink", 0}}, 1.0},
        MappingCase{"blend link 3 matches nothing", kParamBlendLink, 3, {}, 1.0}),
    CaseName);

// Checks with exact equality the results the rules should hit bit for bit, and with a tolerance
// those that come out of rounding.
TEST(ParamMapping, ExactValuesWhereTheyArePromised) {
  TARNIVO p{InstanceInfo{}};
  Deliver(p, kParamLowGain, -18);
  EXPECT_EQ(p.lowPot.Load(), 0.01);
  Deliver(p, kParamHighGain, -18);
  EXPECT_EQ(p.highPot.Load(), 0.0);
  Deliver(p, kParamHighGain, 18);
  EXPECT_EQ(p.highPot.Load(), 1.0);
  Deliver(p, kParamOutput, 0);
  EXPECT_EQ(p.outputGain.Load(), 1.0);
  // -0.98 + 0.99 cancels: the result is 0.01 within the last bit of the operands, not of 0.01.
  Deliver(p, kParamMidAGain, 18);
  EXPECT_NEAR(p.midAPot.Load(), 0.01, 1.2e-16);
  // Not bit-equal to 0.01, which is why the parameterized test compares with a tolerance.
  EXPECT_NE(p.midAPot.Load(), 0.01);
  Deliver(p, kParamOutput, -24);
  // Db(-24) is 10^-1.2, about 0.0630957.
  EXPECT_NEAR(p.outputGain.Load(), 0.0630957, 1e-7);
  Deliver(p, kParamTrim, 24);
  // Db(24) is 10^1.2, about 15.8489.
  EXPECT_NEAR(p.trimGain.Load(), 15.8489, 1e-4);
}

// Calls HandleParamChange directly, with no SetValue, for each listed index including both int32
// extremes; each call must leave the whole snapshot as it was.
TEST(ParamMapping, AnIndexOutsideTheSetChangesNothing) {
  TARNIVO p{InstanceInfo{}};
  const Fields before = Snapshot(p);
  for (int32_t index : {-1, 20, 21, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    p.HandleParamChange(index);
    EXPECT_EQ(Snapshot(p), before) << index;
  }
}

// SetValue reports the refusal by returning false and keeps 2; handling the change afterwards
// re-reads 2, so the fields stay at step 3 and 110 Hz.
TEST(ParamMapping, NotANumberNeverReachesAStepRule) {
  // The parameter refuses it, so the rule sees the value it had.
  TARNIVO p{InstanceInfo{}};
  Deliver(p, kParamLowFrequency, 2);
  EXPECT_FALSE(p.GetParam(kParamLowFrequency)->SetValue(kNaN));
  p.HandleParamChange(kParamLowFrequency);
  EXPECT_EQ(p.lowStep.Load(), 3);
  EXPECT_EQ(p.lowFreqHz.Load(), 110);
}

}  // namespace
