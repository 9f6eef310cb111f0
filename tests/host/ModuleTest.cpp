// Loading modules: the fake effect's description as the host reads it, the entry points and their
// exports, and every way a load can fail.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "host/Format.h"
#include "host/Module.h"
#include "tests/host/TestSupport.h"

using namespace tarnivo::host;

namespace {

// Loads through Module::Load and expects a clean status, attaching the message on failure. It
// still returns whatever the load gave, possibly null, so callers assert on it.
std::unique_ptr<Module> LoadFake(HostServices& services, const char* path = FAKE_EFFECT) {
  LoadStatus status;
  auto module = Module::Load(path, services, &status);
  EXPECT_TRUE(status.ok()) << status.message;
  return module;
}

// Properties are compared as an ordered list of pairs, so both order and values must match.
// FindProperty gives a pointer to a registered value, or null when the property was never set, as
// for CanBypass on the stereo component.
TEST(ModuleDescription, HostReadsEverythingTheDescriptionRegistered) {
  HostServices services;
  auto module = LoadFake(services);
  ASSERT_TRUE(module);
  const ModuleDescription& d = module->Description();
  EXPECT_EQ(d.describeResult, AAX_SUCCESS);
  EXPECT_EQ(d.packageNames, std::vector<std::string>{"Fake Effect"});
  EXPECT_EQ(d.manufacturerName, "Fake Maker");
  EXPECT_EQ(d.packageVersion, 0x00010203u);
  ASSERT_EQ(d.effects.size(), 1u);

  const EffectDescription& e = d.effects[0];
  EXPECT_EQ(e.effectId, "com.fakemaker.aax.Fake");
  EXPECT_EQ(e.names, (std::vector<std::string>{"Fake Effect", "Fake"}));
  EXPECT_EQ(e.categories, std::vector<uint32_t>{AAX_ePlugInCategory_EQ});
  EXPECT_EQ(e.procIds, (std::vector<int32_t>{0, 1, 2}));
  ASSERT_EQ(e.components.size(), 2u);

  const ComponentDescription& mono = e.components[0];
  EXPECT_EQ(mono.inputStemFormat, AAX_eStemFormat_Mono);
  EXPECT_EQ(mono.outputStemFormat, AAX_eStemFormat_Mono);
  EXPECT_TRUE(mono.auxOutputStems.empty());
  EXPECT_FALSE(mono.hasSideChainInput);
  ASSERT_EQ(mono.midiNodes.size(), 1u);
  EXPECT_EQ(mono.midiNodes[0].kind, AAX_eMIDINodeType_Transport);
  EXPECT_EQ(mono.midiNodes[0].name, "Transport");
  EXPECT_EQ(mono.midiNodes[0].mask, 0xFFFFu);
  EXPECT_EQ(mono.privateDataSizes, std::vector<int32_t>{16});
  EXPECT_NE(mono.renderProc, nullptr);
  const std::vector<std::pair<int32_t, int64_t>> monoProperties{{AAX_eProperty_ManufacturerID, AAX_FourCC("Fake")},
                                                                {AAX_eProperty_ProductID, AAX_FourCC("FKEP")},
                                                                {AAX_eProperty_PlugInID_Native, AAX_FourCC("FKE1")},
                                                                {AAX_eProperty_InputStemFormat, 1},
                                                                {AAX_eProperty_OutputStemFormat, 1},
                                                                {AAX_eProperty_UsesRenderProc, 1}};
  EXPECT_EQ(mono.properties, monoProperties);

  const ComponentDescription& stereo = e.components[1];
  EXPECT_EQ(stereo.inputStemFormat, AAX_eStemFormat_Stereo);
  ASSERT_EQ(stereo.auxOutputStems.size(), 1u);
  EXPECT_EQ(stereo.auxOutputStems[0].name, "Output 2");
  EXPECT_EQ(stereo.auxOutputStems[0].format, AAX_eStemFormat_Stereo);
  EXPECT_TRUE(stereo.hasSideChainInput);
  ASSERT_EQ(stereo.midiNodes.size(), 2u);
  EXPECT_EQ(stereo.midiNodes[1].kind, AAX_eMIDINodeType_LocalInput);
  EXPECT_EQ(stereo.midiNodes[1].name, "Fake Midi");
  EXPECT_EQ(stereo.midiNodes[1].mask, 1u);
  EXPECT_EQ(stereo.meterIds, (std::vector<AAX_CTypeID>{AAX_FourCC("mtrL"), AAX_FourCC("mtrR")}));
  ASSERT_NE(stereo.FindProperty(AAX_eProperty_PlugInID_Native), nullptr);
  EXPECT_EQ(*stereo.FindProperty(AAX_eProperty_PlugInID_Native), AAX_FourCC("FKE2"));
  EXPECT_EQ(stereo.FindProperty(AAX_eProperty_CanBypass), nullptr);
}

// Registering twice must replace the description, not append to it. The final check passes only if
// every description object from both registrations was released.
TEST(ModuleDescription, EachRegistrationDescribesAfresh) {
  HostServices services;
  auto module = LoadFake(services);
  ASSERT_TRUE(module);
  ASSERT_EQ(module->Register(), AAX_SUCCESS);
  ASSERT_EQ(module->Register(), AAX_SUCCESS);
  // A collection kept between calls would have refused the second effect as a duplicate.
  ASSERT_EQ(module->Description().effects.size(), 1u);
  EXPECT_EQ(module->Description().effects[0].components.size(), 2u);
  EXPECT_EQ(module->Description().packageNames.size(), 1u);
  EXPECT_TRUE(module->CanUnloadNow()) << "the descriptions must all have been released";
}

TEST(ModuleEntryPoints, ExportsExactlyTheSevenEntryPoints) {
  // Sorted before comparing, so the order in which the symbol table lists them does not matter.
  // Any extra export makes the lists differ.
  auto symbols = tarnivo::test::DefinedDynamicSymbols(FAKE_EFFECT);
  std::sort(symbols.begin(), symbols.end());
  const std::vector<std::string> expected{
      "ACFCanUnloadNow",   "ACFGetClassFactory", "ACFGetSDKVersion", "ACFRegisterComponent",
      "ACFRegisterPlugin", "ACFShutdown",        "ACFStartup"};
  EXPECT_EQ(symbols, expected);
}

// The inner scope destroys the module before the last check. The count returning to 0 shows that
// shutdown released every reference startup took.
TEST(ModuleEntryPoints, StartupTakesHostServicesAndShutdownGivesThemBack) {
  HostServices services;
  {
    auto module = LoadFake(services);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->SdkVersion(), kACFSDKVersion);
    EXPECT_GE(services.RefCount(), 1u);
  }
  EXPECT_EQ(services.RefCount(), 0u);
}

TEST(ModuleEntryPoints, ModuleHandleIsRecordedBeforeAnyHostCall) {
  HostServices services;
  auto module = LoadFake(services);
  ASSERT_TRUE(module);
  // RTLD_NOLOAD only returns the handle of a library that is already loaded, without loading it
  // again. The matching dlclose drops the reference this dlopen added. The expected text relies on
  // %p formatting the handle exactly as the module formats it in its first trace.
  void* handle = dlopen(FAKE_EFFECT, RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  char expected[64];
  std::snprintf(expected, sizeof expected, "module handle %p", handle);
  dlclose(handle);
  const auto traces = services.TraceMessages();
  ASSERT_FALSE(traces.empty());
  EXPECT_EQ(traces[0].message, expected);
}

// An effect index past the only effect and procedure id 7 are both refused. The out pointer stays
// null and nothing is left alive.
TEST(ModuleEntryPoints, UnknownClassesAreRefused) {
  HostServices services;
  auto module = LoadFake(services);
  ASSERT_TRUE(module);
  IACFClassFactory* factory = nullptr;
  EXPECT_EQ(module->GetClassFactory(1, 0, &factory), ACF_E_CLASSNOTREG);  // no second effect
  EXPECT_EQ(module->GetClassFactory(0, 7, &factory), ACF_E_CLASSNOTREG);  // no such procedure
  EXPECT_EQ(factory, nullptr);
  EXPECT_TRUE(module->CanUnloadNow());
}

// Covers four failures: a missing path, a text file, a directory, and a real library without
// ACFRegisterPlugin. Each case uses fresh services, and its message must quote the path and state
// the reason.
TEST(ModuleLoad, FailuresNameTheFileAndTheReason) {
  const std::string textFile = ::testing::TempDir() + "/not-a-library.aaxplugin";
  std::ofstream(textFile) << "just some text\n";
  struct Case {
    std::string path;
    LoadFailure failure;
    std::string says;
  };
  const Case cases[] = {
      {"/nonexistent/dir/TARNIVO.aaxplugin", LoadFailure::kFileMissing, "no such file"},
      {textFile, LoadFailure::kNotLoadable, "is not a loadable library"},
      {::testing::TempDir(), LoadFailure::kNotLoadable, "is not a loadable library"},
      {FOREIGN_LIBRARY, LoadFailure::kForeignModule, "is a foreign module: it does not export ACFRegisterPlugin"},
  };
  for (const Case& c : cases) {
    HostServices services;
    LoadStatus status;
    EXPECT_EQ(Module::Load(c.path, services, &status), nullptr) << c.path;
    EXPECT_EQ(status.failure, c.failure) << c.path;
    EXPECT_NE(status.message.find("'" + c.path + "'"), std::string::npos) << status.message;
    EXPECT_NE(status.message.find(c.says), std::string::npos) << status.message;
  }
  std::remove(textFile.c_str());
}

// The status carries the module's own code, rendered as a number with its name, together with the
// path. The services' count falling to 0 shows that the failed module was still shut down.
TEST(ModuleLoad, FailedRegistrationGivesItsCodeAndTheReportedCheck) {
  HostServices services;
  LoadStatus status;
  EXPECT_EQ(Module::Load(FAKE_FAILING, services, &status), nullptr);
  EXPECT_EQ(status.failure, LoadFailure::kRegistrationFailed);
  EXPECT_EQ(status.code, AAX_ERROR_NULL_OBJECT);
  EXPECT_NE(status.message.find("-20004 (AAX_ERROR_NULL_OBJECT)"), std::string::npos) << status.message;
  EXPECT_NE(status.message.find(FAKE_FAILING), std::string::npos) << status.message;

  // The module reported its failed check through the host services it was given.
  const auto reports = services.AssertionReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].file, "FakeDescribe");
  EXPECT_EQ(reports[0].line, 42);
  EXPECT_EQ(reports[0].expression, "err == AAX_SUCCESS");
  EXPECT_EQ(reports[0].flags, 1);
  EXPECT_EQ(services.RefCount(), 0u) << "the failed module must have been shut down";
}

TEST(ModuleLoad, AFailedDescriptionIsStillHandedOutWithItsCode) {
  // Straight through the entry point: the host may show what a failing module registered.
  void* library = dlopen(FAKE_FAILING, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr);
  auto registerPlugin = reinterpret_cast<ACFRegisterPluginProc>(dlsym(library, "ACFRegisterPlugin"));
  auto canUnload = reinterpret_cast<ACFCanUnloadNowProc>(dlsym(library, "ACFCanUnloadNow"));
  ASSERT_TRUE(registerPlugin && canUnload);
  IACFUnknown* definition = nullptr;
  EXPECT_EQ(registerPlugin(nullptr, &definition), AAX_ERROR_NULL_OBJECT);
  ASSERT_NE(definition, nullptr);
  void* found = nullptr;
  ASSERT_EQ(definition->QueryInterface(IID_IAAXDescriptionV1, &found), ACF_OK);
  auto* description = static_cast<AAX_IACFDescription*>(found);
  ModuleDescription read;
  EXPECT_EQ(ReadDescription(*description, &read), AAX_SUCCESS);
  EXPECT_EQ(read.describeResult, AAX_ERROR_NULL_OBJECT);
  EXPECT_TRUE(read.effects.empty());
  EXPECT_EQ(read.manufacturerName, "Fake Maker");
  EXPECT_EQ(canUnload(nullptr), ACF_FALSE) << "a held description keeps the module";
  description->Release();
  definition->Release();
  EXPECT_EQ(canUnload(nullptr), ACF_OK);
  // A null out pointer is refused before any description is made.
  EXPECT_EQ(registerPlugin(nullptr, nullptr), ACF_E_INVALIDARG);
  dlclose(library);
}

// FourCCs show printable bytes as text and others as dots, with hex alongside. Stem formats show
// hex with a name, and result codes show their name when one is known. A manufacturer-ID property
// prints as a FourCC, but -1 prints as a plain number.
TEST(Format, CodesReadAsTextAndHex) {
  EXPECT_EQ(FourCCText(AAX_FourCC("IEF1")), "'IEF1' (0x49454631)");
  EXPECT_EQ(FourCCText(0x41000042), "'A..B' (0x41000042)");
  EXPECT_EQ(StemFormatText(AAX_eStemFormat_Stereo), "0x00010002 (stereo)");
  EXPECT_EQ(StemFormatText(AAX_eStemFormat_None), "0xFF9C0000 (none)");
  EXPECT_EQ(ResultText(AAX_ERROR_NULL_OBJECT), "-20004 (AAX_ERROR_NULL_OBJECT)");
  EXPECT_EQ(ResultText(-77), "-77");
  EXPECT_EQ(VersionText(0x00020000), "2.0.0");
  EXPECT_EQ(PropertyValueText(AAX_eProperty_ManufacturerID, AAX_FourCC("Mrvh")), "'Mrvh' (0x4D727668)");
  EXPECT_EQ(PropertyValueText(AAX_eProperty_ManufacturerID, -1), "-1");
}

}  // namespace
