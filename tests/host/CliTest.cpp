// The tool as a user runs it: help, usage errors (exit 2), load failures (exit 1) and its two
// reports on the fake module.
#include <gtest/gtest.h>

#include "tests/host/TestSupport.h"

using tarnivo::test::RunTool;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HostCli, HelpOnTheToolAndEachCommand) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"describe", "--help"}, {"params", "-h"}, {"describe", FAKE_EFFECT, "-h"},
           {"render", "--help"}, {"make-signal", "-h"}}) {
    const auto r = RunTool(TARNIVO_HOST_TOOL, args);
    EXPECT_EQ(r.exitCode, 0) << args[0];
    EXPECT_TRUE(Contains(r.out, "usage: tarnivo-host")) << r.out;
  }
  EXPECT_TRUE(Contains(RunTool(TARNIVO_HOST_TOOL, {"params", "--help"}).out, "tarnivo-host params [MODULE]"));
  EXPECT_TRUE(Contains(RunTool(TARNIVO_HOST_TOOL, {"render", "-h"}).out, "tarnivo-host render IN OUT [options]"));
  EXPECT_TRUE(Contains(RunTool(TARNIVO_HOST_TOOL, {"--help"}).out, "make-signal OUT"));
}

TEST(HostCli, UsageErrorsExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } const cases[] = {
      {{}, "usage: tarnivo-host"},
      {{"render-everything"}, "unknown command 'render-everything'"},
      {{"--verbose"}, "unknown option '--verbose'"},
      {{"describe", "--fast"}, "describe: unknown option '--fast'"},
      {{"params", "a.aaxplugin", "b.aaxplugin"}, "expects at most one MODULE"},
  };
  for (const Case& c : cases) {
    const auto r = RunTool(TARNIVO_HOST_TOOL, c.args);
    EXPECT_EQ(r.exitCode, 2) << c.says;
    EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

TEST(HostCli, LoadFailuresExitWithOneAndNameTheFile) {
  struct Case {
    std::string module;
    std::string says;
  } const cases[] = {
      {"/nonexistent/TARNIVO.aaxplugin", "no such file"},
      {FOREIGN_LIBRARY, "is a foreign module"},
      {FAKE_FAILING, "failed with code -20004 (AAX_ERROR_NULL_OBJECT)"},
  };
  for (const char* command : {"describe", "params"}) {
    for (const Case& c : cases) {
      const auto r = RunTool(TARNIVO_HOST_TOOL, {command, c.module});
      EXPECT_EQ(r.exitCode, 1) << command << " " << c.module;
      EXPECT_TRUE(Contains(r.err, "'" + c.module + "'")) << r.err;
      EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
    }
  }
  // The failing module's own report reaches the user too.
  EXPECT_TRUE(Contains(RunTool(TARNIVO_HOST_TOOL, {"describe", FAKE_FAILING}).err, "FakeDescribe:42"));
}

TEST(HostCli, DescribeShowsTheSetupRecords) {
  const auto r = RunTool(TARNIVO_HOST_TOOL, {"describe", FAKE_EFFECT});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* line : {"result: 0 (AAX_SUCCESS)", "maker: \"Fake Maker\"", "package version: 0x00010203 (1.2.3)",
                           "effect 0: \"com.fakemaker.aax.Fake\"", "names: \"Fake Effect\", \"Fake\"",
                           "categories: 1 (EQ)", "procedures: 0 (effect parameters), 1 (editor), 2",
                           "setup record 0: 'FKE1' (0x464B4531)", "setup record 1: 'FKE2' (0x464B4532)",
                           "audio in: 0x00010002 (stereo)", "MIDI nodes: transport \"Transport\" mask 0x0000FFFF",
                           "aux output stems: \"Output 2\" 0x00010002 (stereo)", "11 ManufacturerID = 'Fake' (0x46616B65)",
                           "51 InputStemFormat = 0x00000001 (mono)", "300 UsesRenderProc = 1"})
    EXPECT_TRUE(Contains(r.out, line)) << "missing: " << line << "\n" << r.out;
}

TEST(HostCli, ParamsListsEveryHostParameter) {
  const auto r = RunTool(TARNIVO_HOST_TOOL, {"params", FAKE_EFFECT});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* line :
       {"sample rate 48000 Hz, input 0x00010002 (stereo), output 0x00010002 (stereo)", "parameters: 2",
        "ID \"1\" \"Gain\": default \"0.0 dB\" (0), range -12 .. 12, unit \"dB\", continuous, steps 0",
        "ID \"2\" \"Mode\": default \"1\" (1), range 0 .. 2, unit \"\", discrete, steps 3, automatable, value texts "
        "0 \"Soft\", 1 \"Hard\", 2 \"Off\"",
        "master bypass ID \"MasterBypass\"", "master bypass: \"MasterBypass\""})
    EXPECT_TRUE(Contains(r.out, line)) << "missing: " << line << "\n" << r.out;
}

}  // namespace
