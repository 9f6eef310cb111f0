// The effect description against a collection that records every call, and the setup records and
// stem formats it is made of.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/HostServices.h"
#include "platform/aax/AAX_Host.h"
#include "platform/framework/IPlugAAX.h"
#include "plugin/Description.h"

namespace {

using tarnivo::host::AssertionReport;
using tarnivo::host::HostServices;

// Stands for both a component and its property map. NewPropertyMap hands back the record itself,
// so the properties and the render proc land on the one object the tests read.
struct RecordedComponent final : AAX_IComponentDescriptor, AAX_IPropertyMap {
  // Returned by AddAudioIn after the format is recorded, so a failing call still shows in audioIn.
  AAX_Result failAudioIn = AAX_SUCCESS;
  std::vector<AAX_EStemFormat> audioIn, audioOut;
  std::vector<std::pair<AAX_EStemFormat, std::string>> auxStems;
  int sideChains = 0;
  std::vector<std::tuple<AAX_EMIDINodeType, std::string, uint32_t>> midiNodes;
  std::vector<AAX_CTypeID> meters;
  std::vector<int32_t> privateData;
  // Keeps the last value per id; propertyOrder keeps every call in order, repeats included.
  std::map<int32_t, int64_t> properties;
  std::vector<int32_t> propertyOrder;
  AAX_RenderProc renderProc = nullptr;

  AAX_Result AddAudioIn(AAX_EStemFormat f) override {
    audioIn.push_back(f);
    return failAudioIn;
  }
  AAX_Result AddAudioOut(AAX_EStemFormat f) override {
    audioOut.push_back(f);
    return AAX_SUCCESS;
  }
  AAX_Result AddAuxOutputStem(AAX_EStemFormat f, const char* name) override {
    auxStems.emplace_back(f, name);
    return AAX_SUCCESS;
  }
  AAX_Result AddSideChainIn() override {
    ++sideChains;
    return AAX_SUCCESS;
  }
  AAX_Result AddMIDINode(AAX_EMIDINodeType type, const char* name, uint32_t mask) override {
    midiNodes.emplace_back(type, name, mask);
    return AAX_SUCCESS;
  }
  AAX_Result AddMeters(const AAX_CTypeID* ids, int32_t count) override {
    // Replaces rather than appends, so only the last meter call is kept.
    meters.assign(ids, ids + count);
    return AAX_SUCCESS;
  }
  AAX_Result AddPrivateData(int32_t size) override {
    privateData.push_back(size);
    return AAX_SUCCESS;
  }
  AAX_IPropertyMap* NewPropertyMap() override { return this; }
  // Keeps the proc only when it arrives with this record's own map; with any other map it reads as
  // null.
  AAX_Result AddRenderProc(AAX_RenderProc proc, AAX_IPropertyMap* map) override {
    renderProc = map == this ? proc : nullptr;
    return AAX_SUCCESS;
  }
  AAX_Result AddProperty(int32_t id, int64_t value) override {
    properties[id] = value;
    propertyOrder.push_back(id);
    return AAX_SUCCESS;
  }
};

// A collection that is also its own effect descriptor, logging every call's name in order.
// NewComponentDescriptor makes and owns each component, and AddComponent keeps the ones handed
// back, so made and added can be compared.
struct RecordingCollection : AAX_ICollection, AAX_IEffectDescriptor {
  bool hasDescriptor = true;
  // Index, in creation order, of the component whose AddAudioIn fails; −1 makes none fail.
  int failAudioInOfComponent = -1;
  std::vector<std::string> calls;  // in order
  std::vector<std::unique_ptr<RecordedComponent>> made;
  std::vector<RecordedComponent*> added;
  std::vector<std::string> names, packageNames, effects;
  std::vector<uint32_t> categories;
  std::vector<std::pair<AAX_CreateObjectProc, AAX_EProcID>> procs;
  std::string maker;
  uint32_t version = 0;

  // Returns null when hasDescriptor is false, so the description must stop before any other call.
  AAX_IEffectDescriptor* NewDescriptor() override {
    calls.push_back("NewDescriptor");
    return hasDescriptor ? this : nullptr;
  }
  AAX_Result AddEffect(const char* id, AAX_IEffectDescriptor* d) override {
    calls.push_back("AddEffect");
    // An effect added with any descriptor but this one is recorded as "?".
    effects.push_back(d == this ? id : "?");
    return AAX_SUCCESS;
  }
  AAX_Result AddPackageName(const char* name) override {
    calls.push_back("AddPackageName");
    packageNames.push_back(name);
    return AAX_SUCCESS;
  }
  AAX_Result SetManufacturerName(const char* name) override {
    calls.push_back("SetManufacturerName");
    maker = name;
    return AAX_SUCCESS;
  }
  AAX_Result SetPackageVersion(uint32_t v) override {
    calls.push_back("SetPackageVersion");
    version = v;
    return AAX_SUCCESS;
  }
  AAX_IComponentDescriptor* NewComponentDescriptor() override {
    calls.push_back("NewComponentDescriptor");
    made.push_back(std::make_unique<RecordedComponent>());
    if (static_cast<int>(made.size()) - 1 == failAudioInOfComponent)
      made.back()->failAudioIn = AAX_ERROR_INVALID_ARGUMENT;
    return made.back().get();
  }
  AAX_Result AddComponent(AAX_IComponentDescriptor* c) override {
    calls.push_back("AddComponent");
    // Assumes the component came from NewComponentDescriptor.
    added.push_back(static_cast<RecordedComponent*>(c));
    return AAX_SUCCESS;
  }
  AAX_Result AddName(const char* name) override {
    calls.push_back("AddName");
    names.push_back(name);
    return AAX_SUCCESS;
  }
  AAX_Result AddCategory(uint32_t category) override {
    calls.push_back("AddCategory");
    categories.push_back(category);
    return AAX_SUCCESS;
  }
  AAX_Result AddProcPtr(AAX_CreateObjectProc proc, AAX_EProcID id) override {
    calls.push_back("AddProcPtr");
    procs.emplace_back(proc, id);
    return AAX_SUCCESS;
  }
};

class DescriptionTest : public ::testing::Test {
 protected:
  // Host services are installed for each test so that failed checks in the description code are
  // kept as assertion reports. They are removed afterwards so that later code does not report into
  // a destroyed object.
  void SetUp() override { AAX_SetHostServices(&services); }
  void TearDown() override { AAX_SetHostServices(nullptr); }

  // The reported source-line values, in report order, so a test can tell which checks fired and
  // how often.
  std::vector<int32_t> ReportedLines() const {
    std::vector<int32_t> lines;
    for (const AssertionReport& r : services.AssertionReports()) lines.push_back(r.line);
    return lines;
  }

  HostServices services;
  RecordingCollection collection;
};

TEST_F(DescriptionTest, RegistersOneEffectWithTwoSetupRecords) {
  // Describes the effect with the real constants and expects no reports at all.
  ASSERT_EQ(DescribeEffect(&collection), AAX_SUCCESS);
  EXPECT_TRUE(services.AssertionReports().empty());
  EXPECT_EQ(collection.names, std::vector<std::string>{"TARNIVO"});
  EXPECT_EQ(collection.packageNames, std::vector<std::string>{"TARNIVO"});
  EXPECT_EQ(collection.categories, std::vector<uint32_t>{1});
  ASSERT_EQ(collection.procs.size(), 2u);
  EXPECT_EQ(collection.procs[0].first, &NewPluginForHost);
  EXPECT_EQ(collection.procs[0].second, AAX_eProcID_EffectParameters);
  EXPECT_EQ(collection.procs[1].first, &CreateEditorBridge);
  EXPECT_EQ(collection.procs[1].second, AAX_eProcID_EffectGUI);
  EXPECT_EQ(collection.effects, std::vector<std::string>{"com.Morvenhale.aax.TARNIVO"});
  EXPECT_EQ(collection.maker, "Morvenhale");
  EXPECT_EQ(collection.version, 0x00020000u);
  const std::vector<std::string> order{"NewDescriptor", "AddName", "AddPackageName", "AddCategory"};
  // Only the first four calls are compared in order; after them, only SetPackageVersion's place as
  // the last call is fixed.
  EXPECT_TRUE(std::equal(order.begin(), order.end(), collection.calls.begin()));
  EXPECT_EQ(collection.calls.back(), "SetPackageVersion");

  // One record per channel configuration, in order. Their stem formats are the ones
  // StemFormatForBus gives for one and two channels.
  ASSERT_EQ(collection.added.size(), 2u);
  struct Expected {
    AAX_EStemFormat stem;
    AAX_CTypeID plugInId, audioSuiteId;
  } const records[] = {{0x00000001, AAX_FourCC("IEF1"), AAX_FourCC("IEA1")},
                       {0x00010002, AAX_FourCC("IEF2"), AAX_FourCC("IEA2")}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const RecordedComponent& c = *collection.added[i];
    EXPECT_EQ(c.audioIn, std::vector<AAX_EStemFormat>{records[i].stem});
    EXPECT_EQ(c.audioOut, std::vector<AAX_EStemFormat>{records[i].stem});
    EXPECT_TRUE(c.auxStems.empty());
    EXPECT_EQ(c.sideChains, 0);
    ASSERT_EQ(c.midiNodes.size(), 1u);  // the MIDI nodes are named but not asked for
    EXPECT_EQ(c.midiNodes[0], std::make_tuple(AAX_eMIDINodeType_Transport, std::string("Transport"), 0xFFFFu));
    EXPECT_TRUE(c.meters.empty());
    EXPECT_EQ(c.privateData.size(), 1u);
    EXPECT_EQ(c.renderProc, &AAX_CIPlugParameters::RenderAudio);
    // Compared as a whole map, so a missing or extra property fails the test, and so does a
    // repeated id whose last value differs.
    const std::map<int32_t, int64_t> properties{{11, AAX_FourCC("Mrvh")},
                                                {12, AAX_FourCC("TRV1")},
                                                {13, records[i].plugInId},
                                                {14, records[i].audioSuiteId},
                                                {51, records[i].stem},
                                                {52, records[i].stem},
                                                {56, 0},
                                                {60, 1},
                                                {300, 1},
                                                {306, 1}};
    EXPECT_EQ(c.properties, properties);
  }
}

// A failed audio input on the first record is reported, but the second record is still built and
// both are added. The effect itself is then not added, while the procs, the maker and the version
// are still set.
TEST_F(DescriptionTest, AFailingFirstRecordStillRegistersTheSecondButAddsNoEffect) {
  collection.failAudioInOfComponent = 0;
  const AAX_Result result = DescribeEffect(&collection);
  EXPECT_NE(result, AAX_SUCCESS);
  EXPECT_EQ(collection.added.size(), 2u);
  EXPECT_TRUE(collection.effects.empty());
  // Three reports: the first two from one check, the third from another. All of them carry the
  // same file, expression and flag.
  EXPECT_EQ(ReportedLines(), (std::vector<int32_t>{236, 236, 251}));
  for (const AssertionReport& r : services.AssertionReports()) {
    EXPECT_EQ(r.file, "IPlugAAX_Describe");
    EXPECT_EQ(r.expression, "err == AAX_SUCCESS");
    EXPECT_EQ(r.flags, 1);
  }
  EXPECT_EQ(collection.procs.size(), 2u);
  EXPECT_EQ(collection.maker, "Morvenhale");
  EXPECT_EQ(collection.version, 0x00020000u);
}

// A null descriptor returns AAX_ERROR_NULL_OBJECT at once and reports nothing.
TEST_F(DescriptionTest, NoDescriptorEndsTheDescriptionAtOnce) {
  collection.hasDescriptor = false;
  EXPECT_EQ(DescribeEffect(&collection), AAX_ERROR_NULL_OBJECT);
  EXPECT_EQ(collection.calls, std::vector<std::string>{"NewDescriptor"});
  EXPECT_TRUE(services.AssertionReports().empty());
}

TEST_F(DescriptionTest, OneNamePerLineUntilAnEmptyLine) {
  // Names are split at newlines, and reading stops at the first empty line. So "A\n\nB" gives only
  // A and a trailing newline adds nothing. A leading newline or an empty name gives no names, yet
  // the description still succeeds.
  struct Case {
    const char* name;
    std::vector<std::string> names;
  } const cases[] = {{"TARNIVO", {"TARNIVO"}},   {"TARNIVO\nTRV", {"TARNIVO", "TRV"}},
                     {"TARNIVO\n", {"TARNIVO"}}, {"A\n\nB", {"A"}},
                     {"\nTARNIVO", {}},          {"", {}}};
  for (const Case& c : cases) {
    RecordingCollection fresh;
    // Each case starts from a fresh collection and the real constants, with only the name
    // replaced.
    EffectDescriptionConstants constants = TarnivoDescription();
    constants.pluginName = c.name;
    EXPECT_EQ(DescribeEffectFrom(&fresh, constants), AAX_SUCCESS) << c.name;
    EXPECT_EQ(fresh.names, c.names) << c.name;
    EXPECT_EQ(fresh.packageNames, c.names) << c.name;
  }
}

// Of the two configurations, only the one with a single input bus becomes a record. As the first
// record, it takes the first plug-in code, gets one side-chain input and has property 116 set.
TEST_F(DescriptionTest, SideChainConfigurationsDescribeTheOnesWithOneInputBus) {
  EffectDescriptionConstants constants = TarnivoDescription();
  constants.channelIoText = "2.1-2 1-1";
  ASSERT_EQ(DescribeEffectFrom(&collection, constants), AAX_SUCCESS);
  ASSERT_EQ(collection.added.size(), 1u);
  const RecordedComponent& c = *collection.added[0];
  EXPECT_EQ(c.audioIn, std::vector<AAX_EStemFormat>{0x00000001});
  EXPECT_EQ(c.sideChains, 1);
  EXPECT_EQ(c.properties.at(116), 1);
  EXPECT_EQ(c.properties.at(13), AAX_FourCC("IEF1"));
}

TEST(StemFormatForBus, MapsChannelCounts) {
  // Counts with no format, here 0, 11, 15, 17 and −2, all give the same fallback value.
  const std::pair<int32_t, AAX_EStemFormat> table[] = {
      {1, 0x00000001},  {2, 0x00010002},  {3, 0x00020003},  {4, 0x000E0004},  {5, 0x00050005},  {6, 0x00060006},
      {7, 0x000B0007},  {8, 0x000C0008},  {9, 0x00120009},  {10, 0x000D000A}, {16, 0x00130010}, {0, 0xFF9C0000},
      {11, 0xFF9C0000}, {15, 0xFF9C0000}, {17, 0xFF9C0000}, {-2, 0xFF9C0000}};
  for (const auto& [channels, format] : table) {
    ChannelIoConfig config;
    config.inputBuses = {channels};
    // The bus is picked by direction and index: input bus 0 and output bus 1 hold the count under
    // test, while output bus 0 holds 3.
    config.outputBuses = {3, channels};
    // The first argument differs, 7 and 0, and both calls expect the same format.
    EXPECT_EQ(StemFormatForBus(7, kInput, 0, config), format) << channels;
    EXPECT_EQ(StemFormatForBus(0, kOutput, 1, config), format) << channels;
  }
}

TEST(FillSetupInfo, FillsCodesNodesAndAuxiliaryStems) {
  // "2-2.2" is one configuration with two stereo output buses, the second of which becomes an
  // auxiliary stem.
  const ChannelIoList io = ParseChannelIoText("2-2.2");
  ASSERT_EQ(io.configs.size(), 1u);
  SetupInfo s;
  // Fields that FillSetupInfo does not set keep SetupInfo's defaults, which are checked further
  // down.
  FillSetupInfo(0, io.configs[0], AAX_FourCC("IEF2"), AAX_FourCC("IEA2"), s);
  EXPECT_EQ(s.mInputStemFormat, 0x00010002u);
  EXPECT_EQ(s.mOutputStemFormat, 0x00010002u);
  EXPECT_EQ(s.mNumAuxOutputStems, 1);
  EXPECT_STREQ(s.mAuxOutputStemNames[0].Get(), "Output 2");
  EXPECT_EQ(s.mAuxOutputStemFormats[0], 0x00010002u);
  EXPECT_EQ(s.mManufacturerID, AAX_FourCC("Mrvh"));
  EXPECT_EQ(s.mProductID, AAX_FourCC("TRV1"));
  EXPECT_EQ(s.mPluginID, AAX_FourCC("IEF2"));
  EXPECT_EQ(s.mAudioSuiteID, AAX_FourCC("IEA2"));
  EXPECT_TRUE(s.mCanBypass);
  EXPECT_FALSE(s.mNeedsInputMIDI);
  EXPECT_FALSE(s.mNeedsOutputMIDI);
  // The MIDI node names are the plug-in's name followed by Midi. No MIDI input or output is asked
  // for, while transport is.
  EXPECT_STREQ(s.mInputMIDINodeName, "TARNIVO Midi");
  EXPECT_STREQ(s.mOutputMIDINodeName, "TARNIVO Midi");
  EXPECT_EQ(s.mInputMIDIChannelMask, 1u);
  EXPECT_EQ(s.mOutputMIDIChannelMask, 1u);
  EXPECT_TRUE(s.mNeedsTransport);
  EXPECT_EQ(s.mLatency, 0);
  // Untouched defaults.
  EXPECT_FALSE(s.mNeedsGlobalMIDI);
  EXPECT_FALSE(s.mWantsSideChain);
  EXPECT_TRUE(s.mProperty304);
  EXPECT_EQ(s.mHybridInputStemFormat, AAX_eStemFormat_None);

  RecordingCollection collection;
  // Registering passes the auxiliary stem on to the component with its name and format.
  ASSERT_EQ(RegisterSetupRecord(&collection, s), AAX_SUCCESS);
  ASSERT_EQ(collection.added.size(), 1u);
  EXPECT_EQ(collection.added[0]->auxStems,
            (std::vector<std::pair<AAX_EStemFormat, std::string>>{{0x00010002, "Output 2"}}));
}

// Each case breaks one limit by one: 33 auxiliary stems, 16 additional MIDI nodes, or a hybrid
// input format with no output one. Each is refused before any component is made, with exactly one
// report naming the failed check.
TEST_F(DescriptionTest, ARecordBeyondTheLimitsIsReportedAndRefused) {
  struct Case {
    const char* expression;
    void (*breakIt)(SetupInfo&);
  } const cases[] = {
      {"setupInfo.mNumAuxOutputStems <= kMaxAuxOutputStems", [](SetupInfo& s) { s.mNumAuxOutputStems = 33; }},
      {"setupInfo.mNumAdditionalInputMIDINodes <= kMaxAdditionalMIDINodes",
       [](SetupInfo& s) { s.mNumAdditionalInputMIDINodes = 16; }},
      {"(setupInfo.mHybridInputStemFormat == AAX_eStemFormat_None) == "
       "(setupInfo.mHybridOutputStemFormat == AAX_eStemFormat_None)",
       [](SetupInfo& s) { s.mHybridInputStemFormat = AAX_eStemFormat_Stereo; }},
  };
  for (const Case& c : cases) {
    // Cleared for each case so that the report count starts at zero.
    services.Clear();
    RecordingCollection fresh;
    SetupInfo s;
    c.breakIt(s);
    EXPECT_EQ(RegisterSetupRecord(&fresh, s), AAX_ERROR_INVALID_ARGUMENT) << c.expression;
    EXPECT_TRUE(fresh.made.empty());
    ASSERT_EQ(services.AssertionReports().size(), 1u) << c.expression;
    EXPECT_EQ(services.AssertionReports()[0].expression, c.expression);
  }
  // At the limits the record registers, and both hybrid formats publish their properties.
  services.Clear();
  RecordingCollection fresh;
  SetupInfo s;
  // At the limits: 32 auxiliary stems, and 15 additional MIDI nodes plus the input node give the
  // 16 nodes counted below.
  s.mNumAuxOutputStems = 32;
  s.mNeedsInputMIDI = true;
  s.mNumAdditionalInputMIDINodes = 15;
  s.mHybridInputStemFormat = s.mHybridOutputStemFormat = AAX_eStemFormat_Stereo;
  s.mUseHostGeneratedGUI = true;
  s.mProperty304 = false;
  EXPECT_EQ(RegisterSetupRecord(&fresh, s), AAX_SUCCESS);
  EXPECT_TRUE(services.AssertionReports().empty());
  ASSERT_EQ(fresh.added.size(), 1u);
  EXPECT_EQ(fresh.added[0]->auxStems.size(), 32u);
  EXPECT_EQ(fresh.added[0]->midiNodes.size(), 16u);
  // Properties 90 and 91 carry the two hybrid formats, and 151 is 1.
  for (int32_t id : {90, 91, 151}) EXPECT_EQ(fresh.added[0]->properties.at(id), id == 151 ? 1 : AAX_eStemFormat_Stereo);
  EXPECT_EQ(fresh.added[0]->properties.at(304), 0);
  EXPECT_EQ(fresh.added[0]->properties.count(14), 0u);  // no AudioSuite code while 'none'
}

TEST(ParseChannelIoText, ReadsConfigurationsInOrder) {
  const ChannelIoList io = ParseChannelIoText("1-1 2-2");
  ASSERT_EQ(io.configs.size(), 2u);
  EXPECT_EQ(io.configs[0].inputBuses, std::vector<int32_t>{1});
  EXPECT_EQ(io.configs[1].outputBuses, std::vector<int32_t>{2});
  EXPECT_EQ(io.maxInputBuses, 1);

  // "bad" and "3-" are dropped without ending the parse, which leaves two configurations. "0-2"
  // lists no input bus, and asking for a bus past the last gives 0 channels. maxInputBuses is the
  // largest input bus count of any configuration.
  const ChannelIoList side = ParseChannelIoText("2.1-2.2 0-2  bad 3-");
  ASSERT_EQ(side.configs.size(), 2u);
  EXPECT_EQ(side.configs[0].inputBuses, (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(side.configs[0].NChansOnBus(kOutput, 1), 2);
  EXPECT_EQ(side.configs[0].NChansOnBus(kOutput, 2), 0);
  EXPECT_EQ(side.configs[1].NBuses(kInput), 0);  // a bus of no channels is not listed
  EXPECT_EQ(side.maxInputBuses, 2);
  // A null text gives an empty list.
  EXPECT_TRUE(ParseChannelIoText(nullptr).configs.empty());
}

}  // namespace
