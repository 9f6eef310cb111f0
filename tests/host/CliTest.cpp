// The tool as a user runs it: help, usage errors (exit 2), load failures (exit 1) and its two
// reports on the fake module.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/host/TestSupport.h"

using tarnivo::test::RunTool;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HostCli, HelpOnTheToolAndEachCommand) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--help"},
                                                                                    {"-h"},
                                                                                    {"describe", "--help"},
                                                                                    {"params", "-h"},
                                                                                    {"describe", FAKE_EFFECT, "-h"},
                                                                                    {"render", "--help"},
                                                                                    {"make-signal", "-h"}}) {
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

// Every refusal of a command line says what is wrong in the tool's words and points to the
// command's own help; a file the user names that is not there is bad input, a module too.
TEST(HostCli, UsageErrorsSayWhatIsWrongAndWhereHelpIs) {
  char pattern[] = "/tmp/tarnivo-cli-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern, in = dir + "/in.wav", out = dir + "/out.wav";
  ASSERT_EQ(RunTool(TARNIVO_HOST_TOOL, {"make-signal", in, "--seconds", "0.05"}).exitCode, 0);
  const std::string missing = dir + "/missing.wav";
  struct Case {
    std::vector<std::string> args;
    std::string says;
    std::string help;  // the command whose help is named; empty for no hint
  } const cases[] = {
      {{"render", in, out, "--block", "0x100"}, "--block takes 1 to 65536 frames, as a decimal whole number", "render"},
      {{"render", in, out, "--block"}, "render: --block needs a value\n", "render"},
      {{"render", in, out, "--block", "16", "--block=32"}, "--block is given more than once", "render"},
      {{"render", in, out, "--set"}, "--set needs a value\n", "render"},
      {{"render", in, out, "--quiet=x"}, "--quiet takes no value", "render"},
      {{"render", in}, "expects IN and OUT, got 1 argument\n", "render"},
      {{"render", in, out, out}, "expects IN and OUT, got 3 arguments\n", "render"},
      // After "--" every word is an operand, and the mark is none of them.
      {{"render", missing, "--", "-out.wav"}, "cannot read '" + missing + "'", ""},
      {{"render", "--", missing, "-out.wav"}, "cannot read '" + missing + "'", ""},
      {{"render", in, "--", out, "--quiet"}, "got 3 arguments", "render"},
      {{"render", in, out, "--fast"}, "render: unknown option '--fast'", "render"},
      // A word that names another command is an operand all the same: one command a run.
      {{"render", in, "params"}, "cannot tell the file type from the name 'params'", ""},
      {{"state", "render"}, "cannot read 'render'", ""},
      {{"editor", "extra"}, "editor: unexpected argument 'extra'", "editor"},
      {{"editor", "--", "--snapshot"}, "editor: unexpected argument '--snapshot'", "editor"},
      {{"state"}, "expects one FILE, got 0 arguments", "state"},
      {{"make-signal", out, "--rate", "0x1000"}, "as a decimal whole number", "make-signal"},
      {{"--verbose"}, "unknown option '--verbose'", "tool"},
      // The limit is the channel count, not the sample type.
      {{"render", in, dir + "/o.sds"},
       "SDS (Midi Sample Dump Standard) files hold at most 1 channel and the output has 2",
       ""},
      {{"render", in, dir + "/o.htk", "--format", "pcm16"}, "files hold at most 1 channel and the output has 2", ""},
      {{"render", in, dir + "/o.xi"}, "XI (FastTracker 2) files take none of the sample formats", ""},
      {{"render", in, out, "--save-state", in + "/x.state"}, "'" + in + "' is not a directory", ""},
      {{"describe", "/nonexistent/TARNIVO.aaxplugin"},
       "cannot load module '/nonexistent/TARNIVO.aaxplugin': no such file",
       ""},
      {{"params", "/nonexistent/TARNIVO.aaxplugin"}, "no such file", ""},
      {{"render", in, out, "--module", "/nonexistent/TARNIVO.aaxplugin"}, "no such file", ""},
      {{"state", in, "--module", "/nonexistent/TARNIVO.aaxplugin"}, "no such file", ""},
      {{"editor", "--snapshot", dir + "/o.png", "--module", "/nonexistent/TARNIVO.aaxplugin"}, "no such file", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    if (args[0] == "render" && std::find(args.begin(), args.end(), "--module") == args.end())
      args.insert(args.begin() + 1, {"--module", FAKE_EFFECT});
    const auto r = RunTool(TARNIVO_HOST_TOOL, args);
    SCOPED_TRACE(c.says);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
    const std::string hint =
        c.help == "tool" ? "Try 'tarnivo-host --help'.\n" : "Try 'tarnivo-host " + c.help + " --help'.\n";
    EXPECT_EQ(Contains(r.err, c.help.empty() ? "Try '" : hint), !c.help.empty()) << r.err;
    // Nothing of the library's own words.
    for (const char* library : {"required", "At Most", "were not expected", "Could not convert"})
      EXPECT_FALSE(Contains(r.err, library)) << r.err;
  }
  EXPECT_EQ(std::remove(in.c_str()), 0);
  EXPECT_EQ(rmdir(dir.c_str()), 0) << "a refused command left a file behind";
}

TEST(HostCli, DescribeShowsTheSetupRecords) {
  const auto r = RunTool(TARNIVO_HOST_TOOL, {"describe", FAKE_EFFECT});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* line :
       {"result: 0 (AAX_SUCCESS)", "maker: \"Fake Maker\"", "package version: 0x00010203 (1.2.3)",
        "effect 0: \"com.fakemaker.aax.Fake\"", "names: \"Fake Effect\", \"Fake\"", "categories: 1 (EQ)",
        "procedures: 0 (effect parameters), 1 (editor), 2", "setup record 0: 'FKE1' (0x464B4531)",
        "setup record 1: 'FKE2' (0x464B4532)", "audio in: 0x00010002 (stereo)",
        "MIDI nodes: transport \"Transport\" mask 0x0000FFFF", "aux output stems: \"Output 2\" 0x00010002 (stereo)",
        "11 ManufacturerID = 'Fake' (0x46616B65)", "51 InputStemFormat = 0x00000001 (mono)", "300 UsesRenderProc = 1"})
    EXPECT_TRUE(Contains(r.out, line)) << "missing: " << line << "\n" << r.out;
}

TEST(HostCli, ParamsListsEveryHostParameter) {
  const auto r = RunTool(TARNIVO_HOST_TOOL, {"params", FAKE_EFFECT});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* line :
       {"sample rate 48000 Hz, input 0x00010002 (stereo), output 0x00010002 (stereo)", "parameters: 2",
        "ID \"1\" \"Gain\": default \"0.0 dB\" (0), range -12 .. 12, unit \"dB\", continuous, steps 0",
        "ID \"2\" \"Mode\": default \"Hard\" (1), range 0 .. 2, unit \"\", discrete, steps 3, automatable, value texts "
        "0 \"Soft\", 1 \"Hard\", 2 \"Off\"",
        "master bypass ID \"MasterBypass\"", "master bypass: \"MasterBypass\""})
    EXPECT_TRUE(Contains(r.out, line)) << "missing: " << line << "\n" << r.out;
}

// What the tool prints is its product: when standard output cannot take it, the tool fails.
TEST(HostCli, AFailedWriteToStandardOutputExitsWithOne) {
  char errPath[] = "/tmp/tarnivo-test-err-XXXXXX";
  close(mkstemp(errPath));
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"render", "--help"}, {"params", FAKE_EFFECT}, {"describe", FAKE_EFFECT}}) {
    std::vector<std::string> all{TARNIVO_HOST_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    EXPECT_EQ(tarnivo::test::ExitCodeOf(tarnivo::test::StartTool(all, "/dev/full", errPath)), 1) << args[0];
    const std::string err = tarnivo::test::ReadAll(errPath);
    EXPECT_TRUE(Contains(err, "writing to standard output failed: No space left on device")) << err;
  }
  unlink(errPath);
  // Closed altogether: what the command prints is lost all the same, and no file it opens takes its place.
  const auto closed = RunTool("/bin/sh", {"-c", "exec \"$0\" params \"$1\" >&-", TARNIVO_HOST_TOOL, FAKE_EFFECT});
  EXPECT_EQ(closed.exitCode, 1);
  EXPECT_TRUE(Contains(closed.err, "writing to standard output failed: it is closed")) << closed.err;
}

// The tool as another user, where this one may read everything (a test run as root), so that a
// folder closed to it means something. That user runs a copy in the test's own scratch folder: the
// checkout may live where it cannot go (a 0700 home or mktemp folder).
using tarnivo::test::kCannotSwitchUser;
using tarnivo::test::kOtherUser;

tarnivo::test::RunResult RunUnprivileged(const std::string& tool, const std::vector<std::string>& args) {
  return geteuid() != 0 ? RunTool(tool, args) : tarnivo::test::RunAsOtherUser(tool, args);
}

// Copies the tool where the other user can run it; empty with the reason when it cannot.
std::string ToolForOtherUser(const std::string& dir, std::string& whyNot) {
  const std::string copy = dir + "/tarnivo-host";
  std::error_code error;
  std::filesystem::copy_file(TARNIVO_HOST_TOOL, copy, error);
  if (error || chmod(copy.c_str(), 0755) != 0) {
    whyNot = "cannot copy the tool to " + copy + ": " + error.message();
    return {};
  }
  const auto probe = RunUnprivileged(copy, {"--help"});
  if (probe.exitCode == kCannotSwitchUser)
    whyNot = "cannot switch to user " + std::to_string(kOtherUser);
  else if (probe.exitCode != 0)
    whyNot = "user " + std::to_string(kOtherUser) + " cannot run " + copy + ": " + probe.err;
  return whyNot.empty() ? copy : std::string{};
}

// A damaged module must not take the tool down inside the system loader; a path that cannot be
// followed says why instead of "no such file".
TEST(HostCli, ModuleFilesThatCannotBeLoadedSayWhy) {
  char pattern[] = "/tmp/tarnivo-cli-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::ifstream module(FAKE_EFFECT, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(module)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 4096u);
  std::vector<std::string> made;
  for (size_t length : {bytes.size() / 2, bytes.size() - 1, size_t{4096}, size_t{100}}) {
    const std::string path = dir + "/cut" + std::to_string(length) + ".aaxplugin";
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(length));
    made.push_back(path);
    for (const char* command : {"describe", "params"}) {
      const auto r = RunTool(TARNIVO_HOST_TOOL, {command, path});
      EXPECT_EQ(r.exitCode, 1) << command << " " << length;
      EXPECT_TRUE(Contains(r.err, "'" + path + "' is not a loadable library: it is damaged or cut short"))
          << length << ": " << r.err;
    }
  }

  const std::string tooLong = dir + "/" + std::string(300, 'm') + ".aaxplugin";
  const auto longName = RunTool(TARNIVO_HOST_TOOL, {"describe", tooLong});
  EXPECT_EQ(longName.exitCode, 1);
  EXPECT_TRUE(Contains(longName.err, "File name too long")) << longName.err;

  chmod(dir.c_str(), 0755);
  std::string whyNot;
  const std::string tool = ToolForOtherUser(dir, whyNot);
  const std::string closed = dir + "/closed";
  ASSERT_EQ(mkdir(closed.c_str(), 0700), 0);
  const std::string inside = closed + "/TARNIVO.aaxplugin";
  std::ofstream(inside, std::ios::binary) << bytes;
  if (geteuid() != 0) chmod(closed.c_str(), 0);
  const auto cleanUp = [&] {
    std::remove(inside.c_str());
    rmdir(closed.c_str());
    for (const std::string& path : made) std::remove(path.c_str());
    if (!tool.empty()) std::remove(tool.c_str());
    rmdir(dir.c_str());
  };
  if (tool.empty()) {
    cleanUp();
    GTEST_SKIP() << "permission checks not run: " << whyNot;
  }
  const auto denied = RunUnprivileged(tool, {"describe", inside});
  EXPECT_EQ(denied.exitCode, 1);
  EXPECT_TRUE(Contains(denied.err, "Permission denied")) << denied.err;
  EXPECT_FALSE(Contains(denied.err, "no such file")) << denied.err;
  // Readable folder, unreadable file.
  chmod(closed.c_str(), 0755);
  chmod(inside.c_str(), 0);
  const auto unreadable = RunUnprivileged(tool, {"describe", inside});
  EXPECT_EQ(unreadable.exitCode, 1);
  EXPECT_TRUE(Contains(unreadable.err, "Permission denied")) << unreadable.err;

  // A state that could not be saved into a closed folder is told before the render, not after it.
  chmod(closed.c_str(), 0555);
  chmod(inside.c_str(), 0644);
  const std::string in = dir + "/in.wav", out = dir + "/out.wav";
  ASSERT_EQ(RunTool(TARNIVO_HOST_TOOL, {"make-signal", in, "--seconds", "0.1"}).exitCode, 0);
  chmod(in.c_str(), 0644);
  chmod(dir.c_str(), 0777);
  const auto unsaved =
      RunUnprivileged(tool, {"render", in, out, "--module", inside, "--save-state", closed + "/s.state"});
  EXPECT_EQ(unsaved.exitCode, 2) << unsaved.err;
  EXPECT_TRUE(Contains(unsaved.err, "--save-state: cannot create a file in '" + closed + "': Permission denied"))
      << unsaved.err;
  struct stat written {};
  EXPECT_NE(stat(out.c_str(), &written), 0);
  std::remove(in.c_str());
  std::remove(out.c_str());
  chmod(closed.c_str(), 0755);
  cleanUp();
}

}  // namespace
