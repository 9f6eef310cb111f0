// State files as the host keeps them: the record exactly as the plug-in filled it, files refused
// whole when they are short or claim more than they hold, never a half-written or replaced file, and
// render --state / --save-state and the state command against the built module.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "host/StateFile.h"
#include "tests/host/TestSupport.h"

// What a directory held whenever something wrote to a regular file there, so that a test sees the
// names a write goes under while it runs. Visible, so that the host library's writes come here.
namespace {
std::string gWatchedDir;
std::vector<std::string> gSeenWhileWriting;
}  // namespace

extern "C" __attribute__((visibility("default"))) ssize_t write(int fd, const void* buffer, size_t count) {
  struct stat info {};
  if (!gWatchedDir.empty() && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    if (DIR* d = opendir(gWatchedDir.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && std::strcmp(e->d_name, "..") != 0))
          gSeenWhileWriting.push_back(e->d_name);
      closedir(d);
    }
  }
  return syscall(SYS_write, fd, buffer, count);
}

namespace {

using tarnivo::host::kChunkHeaderBytes;
using tarnivo::host::kTrailingNotCounted;
using tarnivo::host::ReadStateFile;
using tarnivo::host::StateFileRead;
using tarnivo::host::StateRecord;
using tarnivo::host::WriteStateFile;
using tarnivo::test::RunResult;
using tarnivo::test::RunTool;
using Bytes = std::vector<uint8_t>;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

Bytes RecordBytes(int32_t size, uint32_t id, size_t dataHeld) {
  Bytes b(kChunkHeaderBytes + dataHeld, 0);
  std::memcpy(b.data(), &size, sizeof size);
  std::memcpy(b.data() + 20, &id, sizeof id);
  for (size_t i = 0; i < dataHeld; ++i) b[kChunkHeaderBytes + i] = static_cast<uint8_t>(i);
  return b;
}

const uint32_t kTrv1 = 0x54525631;

class StateFiles : public tarnivo::test::ScratchDirTest {
 protected:
  StateFiles() : ScratchDirTest("tarnivo-state") {}
  // The commands that read a --state FILE or a state file, here the FIFO pipe.state, and one of them
  // started on it with its error output in err.txt.
  std::vector<std::vector<std::string>> StateReaders() const {
    return {{"render", Path("in.wav"), Path("out.wav"), "--state", Path("pipe.state")},
            {"state", Path("pipe.state")},
            {"editor", "--state", Path("pipe.state"), "--snapshot", Path("out.png")}};
  }
  pid_t StartStateReader(const std::vector<std::string>& args) const {
    std::vector<std::string> all{TARNIVO_HOST_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"--module", TARNIVO_MODULE});
    return tarnivo::test::StartTool(all, "/dev/null", Path("err.txt"));
  }
  void Write(const std::string& name, const Bytes& bytes) {
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Bytes Read(const std::string& name) {
    std::ifstream file(Path(name), std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  RunResult Tool(std::vector<std::string> args) {
    args.push_back("--module");
    args.push_back(TARNIVO_MODULE);
    return RunTool(TARNIVO_HOST_TOOL, args);
  }
  std::vector<float> Samples(const std::string& name) {
    SF_INFO info{};
    SNDFILE* file = sf_open(Path(name).c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<float> s(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, s.data(), info.frames);
    sf_close(file);
    return s;
  }
};

TEST_F(StateFiles, ARecordIsTakenOnlyWhenItHoldsWhatItsHeaderClaims) {
  struct Case {
    Bytes bytes;
    bool taken;
    int64_t trailing;
    const char* message;
  };
  const Case cases[] = {
      {RecordBytes(65537, kTrv1, 0), false, 0, "claims 65537 bytes of data, more than the 65536 a state holds"},
      {Bytes(), false, 0, "holds 0 bytes, fewer than the 56"},
      {Bytes(55, 0), false, 0, "holds 55 bytes"},
      {RecordBytes(172, kTrv1, 171), false, 0, "claims 172 bytes of data, but only 171"},
      {RecordBytes(-1, kTrv1, 172), false, 0, "gives -1 bytes"},
      {RecordBytes(0, kTrv1, 0), true, 0, ""},
      {RecordBytes(172, kTrv1, 172), true, 0, ""},
      {RecordBytes(148, kTrv1, 172), true, 24, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    Write("s.state", c.bytes);
    StateRecord record;
    int64_t trailing = 99;
    std::string error;
    ASSERT_EQ(ReadStateFile(Path("s.state"), &record, &trailing, &error) == StateFileRead::kTaken, c.taken) << error;
    if (!c.taken) {
      EXPECT_TRUE(Contains(error, "is no state file: ")) << error;
      EXPECT_TRUE(Contains(error, c.message)) << error;
      continue;
    }
    EXPECT_EQ(trailing, c.trailing);
    EXPECT_EQ(record.Bytes(), Bytes(c.bytes.begin(), c.bytes.end() - c.trailing));
    EXPECT_EQ(record.ChunkId(), kTrv1);
  }
  std::string error;
  StateRecord record;
  EXPECT_EQ(ReadStateFile(Path("missing.state"), &record, nullptr, &error), StateFileRead::kRefused);
  EXPECT_TRUE(Contains(error, "cannot read")) << error;
  EXPECT_EQ(ReadStateFile(dir, &record, nullptr, &error), StateFileRead::kRefused);
  EXPECT_TRUE(Contains(error, "is a directory")) << error;
  // A device that never ends: one empty record, and more after it that is not counted.
  int64_t trailing = 0;
  ASSERT_EQ(ReadStateFile("/dev/zero", &record, &trailing, &error), StateFileRead::kTaken) << error;
  EXPECT_EQ(record.Bytes(), Bytes(kChunkHeaderBytes, 0));
  EXPECT_EQ(trailing, kTrailingNotCounted);
}

TEST_F(StateFiles, WritingNeverReplacesUnaskedAndLeavesNothingHalfWritten) {
  StateRecord record;
  ASSERT_TRUE(StateRecord::FromBytes(RecordBytes(172, kTrv1, 172), &record, nullptr, nullptr));
  std::string error;
  ASSERT_TRUE(WriteStateFile(Path("a.state"), record, false, &error)) << error;
  EXPECT_EQ(Read("a.state"), record.Bytes());

  Write("b.state", Bytes{1, 2, 3});
  EXPECT_FALSE(WriteStateFile(Path("b.state"), record, false, &error));
  EXPECT_TRUE(Contains(error, "exists; give --overwrite")) << error;
  EXPECT_EQ(Read("b.state"), (Bytes{1, 2, 3}));
  ASSERT_TRUE(WriteStateFile(Path("b.state"), record, true, &error)) << error;
  EXPECT_EQ(Read("b.state"), record.Bytes());

  EXPECT_FALSE(WriteStateFile(Path("no/such/dir.state"), record, false, &error));
  EXPECT_FALSE(WriteStateFile(dir, record, true, &error));
  // No temporary file stays behind, whether the write went through or not.
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.state", "b.state"}));
}

// Like a sound file: without a name while it is written, so that a kill leaves nothing; names up to
// the longest the file system takes, since no longer name is made from it.
TEST_F(StateFiles, AStateHasNoNameUntilItIsCompleteWhateverItsName) {
  StateRecord record;
  ASSERT_TRUE(StateRecord::FromBytes(RecordBytes(172, kTrv1, 172), &record, nullptr, nullptr));
  Write("old.state", Bytes{1, 2, 3});
  for (const std::string& name : {std::string("a.state"), std::string(249, 'a') + ".state", std::string("old.state")}) {
    SCOPED_TRACE(name.size());
    std::string error;
    gSeenWhileWriting.clear();
    gWatchedDir = dir;
    const bool written = WriteStateFile(Path(name), record, true, &error);
    gWatchedDir.clear();
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(Read(name), record.Bytes());
    EXPECT_FALSE(gSeenWhileWriting.empty());
    for (const std::string& seen : gSeenWhileWriting) EXPECT_EQ(seen, "old.state");
    if (name != "old.state") std::remove(Path(name).c_str());
  }
  EXPECT_EQ(Files(), std::vector<std::string>{"old.state"});
}

// The session a host keeps: a render saves the state its --set values made; restoring it renders
// the same samples, the state command shows it, and --set values after --state win.
TEST_F(StateFiles, ASavedStateRestoresAndShows) {
  ASSERT_EQ(RunTool(TARNIVO_HOST_TOOL, {"make-signal", Path("in.wav"), "--seconds", "0.3"}).exitCode, 0);
  const std::vector<std::string> sets = {"--set", "Low Gain=9",
                                         "--set", "Highpass-Filter=80",
                                         "--set", "Oversampling=Oversampling On",
                                         "--set", "Mid A Frequency=3.6kHz",
                                         "--set", "Output=-3.5"};
  std::vector<std::string> args = {"render", Path("in.wav"), Path("set.wav"), "--save-state", Path("s.state")};
  args.insert(args.end(), sets.begin(), sets.end());
  RunResult r = Tool(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Bytes saved = Read("s.state");
  ASSERT_EQ(saved.size(), kChunkHeaderBytes + 172);
  int32_t size = 0;
  uint32_t id = 0;
  std::memcpy(&size, saved.data(), sizeof size);
  std::memcpy(&id, saved.data() + 20, sizeof id);
  EXPECT_EQ(size, 172);
  EXPECT_EQ(id, kTrv1);

  r = Tool({"render", Path("in.wav"), Path("restored.wav"), "--state", Path("s.state")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "latency reported: 96")) << r.out;
  const std::vector<float> viaSet = Samples("set.wav");
  ASSERT_FALSE(viaSet.empty());
  EXPECT_EQ(Samples("restored.wav"), viaSet);

  r = Tool({"state", Path("s.state")});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // Shown where nothing can be written, the state is lost to the user: a failure.
  EXPECT_EQ(tarnivo::test::ExitCodeOf(tarnivo::test::StartTool(
                {TARNIVO_HOST_TOOL, "state", Path("s.state"), "--module", TARNIVO_MODULE}, "/dev/full")),
            1);
  for (const char* line :
       {"size: 172 bytes", "chunk ID: 'TRV1'", "the plug-in's", "editor: 0 x 0 at scale 0",
        "1 \"Low Frequency\": 35Hz (0)", "2 \"Low Gain\": 9.0 dB (9)", "7 \"Mid A Frequency\": 3.6kHz (3)",
        "13 \"Highpass-Filter\": 80 Hz (80)", "16 \"Output\": -3.5 dB (-3.5)", "18 \"Bypass\": 1 (1)",
        "19 \"Oversampling\": Oversampling On (1)", "compares equal afterwards", "problems: none"})
    EXPECT_TRUE(Contains(r.out, line)) << line << "\n" << r.out;

  // --set after --state wins.
  r = Tool({"render", Path("in.wav"), Path("again.wav"), "--state", Path("s.state"), "--set", "Low Gain=-4",
            "--save-state", Path("again.state")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Tool({"state", Path("again.state")});
  EXPECT_TRUE(Contains(r.out, "2 \"Low Gain\": -4.0 dB (-4)")) << r.out;
  EXPECT_TRUE(Contains(r.out, "13 \"Highpass-Filter\": 80 Hz (80)")) << r.out;
}

// The editor keeps its size in a session: saved on closing, applied on the next opening.
TEST_F(StateFiles, TheEditorRestoresOnOpeningAndSavesOnClosing) {
  ASSERT_EQ(RunTool(TARNIVO_HOST_TOOL, {"make-signal", Path("in.wav"), "--seconds", "0.1"}).exitCode, 0);
  ASSERT_EQ(Tool({"render", Path("in.wav"), Path("out.wav"), "--set", "Low Gain=5", "--save-state", Path("s.state")})
                .exitCode,
            0);
  RunResult r = Tool({"editor", "--state", Path("s.state"), "--scale", "1.5", "--snapshot", Path("a.png"),
                      "--save-state", Path("e.state")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Tool({"state", Path("e.state")});
  EXPECT_TRUE(Contains(r.out, "editor: 1004 x 285 at scale 1.5\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "2 \"Low Gain\": 5.0 dB (5)")) << r.out;

  r = Tool({"editor", "--state", Path("e.state"), "--snapshot", Path("b.png")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Bytes png = Read("b.png");
  ASSERT_GE(png.size(), 24u);
  auto be32 = [&](size_t at) { return (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3]; };
  EXPECT_EQ(be32(16), 1506);  // int(1004 x 1.5) by int(285 x 1.5)
  EXPECT_EQ(be32(20), 427);

  r = Tool({"editor", "--snapshot", Path("c.png"), "--save-state", Path("e.state")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(Contains(r.err, "exists; give --overwrite")) << r.err;
  r = Tool({"editor", "--state", Path("in.wav"), "--snapshot", Path("c.png")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(Contains(r.err, "is no state file")) << r.err;
}

TEST_F(StateFiles, DamagedForeignOrTakenFilesAreRefusedBeforeAnythingRenders) {
  ASSERT_EQ(RunTool(TARNIVO_HOST_TOOL, {"make-signal", Path("in.wav"), "--seconds", "0.1"}).exitCode, 0);
  Write("short.state", Bytes(30, 0));
  Write("claims.state", RecordBytes(500, kTrv1, 172));
  Write("taken.state", Bytes{7});
  struct Case {
    std::vector<std::string> extra;
    const char* message;
  };
  const Case cases[] = {
      {{"--state", Path("short.state")}, "holds 30 bytes, fewer than the 56 of a chunk record's header"},
      {{"--state", Path("claims.state")}, "claims 500 bytes of data, but only 172"},
      {{"--state", Path("missing.state")}, "cannot read"},
      {{"--save-state", Path("taken.state")}, "exists; give --overwrite to replace it"},
      {{"--save-state", Path("no/dir.state")}, "does not exist"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", Path("in.wav"), Path("out.wav")};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult r = Tool(args);
    EXPECT_EQ(r.exitCode, 2) << c.message;
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"claims.state", "in.wav", "short.state", "taken.state"}));
  EXPECT_EQ(Read("taken.state"), Bytes{7});
  EXPECT_EQ(Tool({"state", Path("short.state")}).exitCode, 2);

  // Another plug-in's chunk is bad input wherever it is given: the plug-in refuses it, and the host
  // says so with the plug-in's code.
  Bytes foreign = RecordBytes(172, 0x54525632, 172);
  Write("foreign.state", foreign);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"render", Path("in.wav"), Path("out.wav"), "--state", Path("foreign.state")},
           {"editor", "--state", Path("foreign.state"), "--snapshot", Path("out.png")}}) {
    const RunResult r = Tool(args);
    EXPECT_EQ(r.exitCode, 2) << args[0];
    EXPECT_TRUE(Contains(r.err, "-20007 (AAX_ERROR_INVALID_CHUNK_ID)")) << r.err;
    EXPECT_TRUE(Contains(r.err, "'TRV2'")) << r.err;
  }
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"claims.state", "foreign.state", "in.wav", "short.state", "taken.state"}));
  RunResult r = Tool({"state", Path("foreign.state")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(Contains(r.out, "not the plug-in's 'TRV1'")) << r.out;
  EXPECT_TRUE(Contains(r.out, "refuses it with code -20007")) << r.out;
}

TEST_F(StateFiles, TheStateCommandSaysWhatIsWrongWithADamagedState) {
  ASSERT_EQ(RunTool(TARNIVO_HOST_TOOL, {"make-signal", Path("in.wav"), "--seconds", "0.1"}).exitCode, 0);
  ASSERT_EQ(Tool({"render", Path("in.wav"), Path("out.wav"), "--save-state", Path("s.state")}).exitCode, 0);
  Bytes bytes = Read("s.state");
  ASSERT_EQ(bytes.size(), kChunkHeaderBytes + 172);

  // Cut to 148 bytes of data, as an older chunk would be: Bypass and what follows are not in it.
  Bytes cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(kChunkHeaderBytes + 148));
  const int32_t size = 148;
  std::memcpy(cut.data(), &size, sizeof size);
  Write("cut.state", cut);
  RunResult r = Tool({"state", Path("cut.state")});
  EXPECT_EQ(r.exitCode, 2);
  for (const char* line : {"18 \"Bypass\": not in the chunk, keeps its value",
                           "the data ends before the value of parameter 18 \"Bypass\"", "plug-in: restores it"})
    EXPECT_TRUE(Contains(r.out, line)) << line << "\n" << r.out;

  // A value that is no number, and values beyond their ranges or between steps: stepped ones are
  // shown as the value texts they are restored as.
  Bytes bad = bytes;
  auto put = [&](size_t index, double value) {
    std::memcpy(bad.data() + kChunkHeaderBytes + 12 + 8 * index, &value, sizeof value);
  };
  put(1, std::numeric_limits<double>::quiet_NaN());
  put(12, 1000.0);
  put(9, 7.0);
  put(18, 5.0);
  put(0, 1.6);
  Write("bad.state", bad);
  r = Tool({"state", Path("bad.state")});
  EXPECT_EQ(r.exitCode, 2);
  for (const char* line :
       {"parameter 2 \"Low Gain\" holds nan, which is not restored",
        "parameter 13 \"Highpass-Filter\" holds 1000, outside its range 20 .. 650: restored as "
        "650 Hz",
        "10 \"High Frequency\": 15kHz (7)\n",
        "parameter 10 \"High Frequency\" holds 7, outside its range 0 .. 4 of whole steps: "
        "restored as 15kHz\n",
        "19 \"Oversampling\": Oversampling On (5)\n", "restored as Oversampling On\n",
        "1 \"Low Frequency\": 110Hz (1.6)\n", "restored as 110Hz\n", "does not compare equal afterwards"})
    EXPECT_TRUE(Contains(r.out, line)) << line << "\n" << r.out;
}

// A damaged state that the plug-in takes is restored as far as it goes, and render and editor say
// what was not restored, in the words of the state command, under --quiet too.
TEST_F(StateFiles, RenderAndEditorWarnOfWhatADamagedStateDidNotRestore) {
  ASSERT_EQ(RunTool(TARNIVO_HOST_TOOL, {"make-signal", Path("in.wav"), "--seconds", "0.1"}).exitCode, 0);
  ASSERT_EQ(Tool({"render", Path("in.wav"), Path("out.wav"), "--save-state", Path("s.state")}).exitCode, 0);
  const Bytes whole = Read("s.state");
  ASSERT_EQ(whole.size(), kChunkHeaderBytes + 172);
  auto cut = [&](int32_t size) {
    Bytes b(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(kChunkHeaderBytes + static_cast<size_t>(size)));
    std::memcpy(b.data(), &size, sizeof size);
    return b;
  };
  Bytes nan = whole;
  for (size_t i = 0; i < 20; ++i) {
    const double v = std::numeric_limits<double>::quiet_NaN();
    std::memcpy(nan.data() + kChunkHeaderBytes + 12 + 8 * i, &v, sizeof v);
  }
  Write("nan.state", nan);
  Write("inside.state", cut(12 + 8 * 5 + 3));
  Write("older.state", cut(12 + 8 * 18));
  const struct {
    const char* file;
    std::vector<std::string> problems;
  } cases[] = {
      {"nan.state",
       {"parameter 1 \"Low Frequency\" holds nan, which is not restored\n",
        "parameter 20 \"Blend Link\" holds nan, which is not restored\n"}},
      {"inside.state",
       {"the data ends 3 bytes into the value of parameter 6 \"Mid B Blend\": it and every later parameter keep their "
        "values\n"}},
      {"older.state",
       {"the data ends before the value of parameter 19 \"Oversampling\": it and every later parameter keep their "
        "values\n"}},
  };
  for (const auto& c : cases) {
    const RunResult shown = Tool({"state", Path(c.file)});
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"render", Path("in.wav"), Path("out.wav"), "--overwrite", "--state", Path(c.file)},
             {"render", Path("in.wav"), Path("out.wav"), "--overwrite", "--quiet", "--state", Path(c.file)},
             {"editor", "--snapshot", Path("out.png"), "--overwrite", "--state", Path(c.file)}}) {
      SCOPED_TRACE(std::string(c.file) + " " + args[0] + " " + args[4]);
      const RunResult r = Tool(args);
      EXPECT_EQ(r.exitCode, 0) << r.err;
      for (const std::string& problem : c.problems) {
        EXPECT_TRUE(Contains(shown.out, "  " + problem)) << shown.out;
        EXPECT_TRUE(Contains(r.err, "tarnivo-host: " + args[0] + ": warning: '" + Path(c.file) + "': " + problem))
            << r.err;
      }
    }
  }
  // A whole state says nothing.
  const RunResult clean = Tool({"render", Path("in.wav"), Path("out.wav"), "--overwrite", "--state", Path("s.state")});
  EXPECT_EQ(clean.exitCode, 0);
  EXPECT_EQ(clean.err, "");
}

// An endless file (a device, a pipe fed for ever) is read only as far as its record reaches: the
// tool neither grows nor hangs, and still says that more follows. A long regular file is not read
// to its end either: its size says how much follows.
TEST_F(StateFiles, EndlessStateFilesAreReadOnlyAsFarAsTheRecord) {
  ASSERT_EQ(RunTool(TARNIVO_HOST_TOOL, {"make-signal", Path("in.wav"), "--seconds", "0.1"}).exitCode, 0);
  ASSERT_EQ(Tool({"render", Path("in.wav"), Path("out.wav"), "--set", "Low Gain=5", "--save-state", Path("s.state")})
                .exitCode,
            0);
  const Bytes record = Read("s.state");

  RunResult r = Tool({"state", "/dev/zero"});
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_TRUE(Contains(r.out, "size: 0 bytes")) << r.out;
  EXPECT_TRUE(Contains(r.out, "more bytes follow the record")) << r.out;
  r = Tool({"render", Path("in.wav"), Path("zero.wav"), "--state", "/dev/zero"});
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_TRUE(Contains(r.err, "AAX_ERROR_INVALID_CHUNK_ID")) << r.err;

  // The record, then zeros for as long as anyone reads.
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  ASSERT_EQ(mkfifo(Path("endless.state").c_str(), 0600), 0);
  auto feed = [&]() {
    return std::thread([this, &record] {
      const int fd = open(Path("endless.state").c_str(), O_WRONLY);
      if (fd < 0) return;
      const Bytes zeros(65536, 0);
      bool open = write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
      while (open) open = write(fd, zeros.data(), zeros.size()) > 0;
      close(fd);
    });
  };
  std::thread writer = feed();
  r = Tool({"state", Path("endless.state")});
  writer.join();
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "2 \"Low Gain\": 5.0 dB (5)")) << r.out;
  EXPECT_TRUE(Contains(r.out, "note: more bytes follow the record")) << r.out;
  writer = feed();
  r = Tool({"render", Path("in.wav"), Path("fed.wav"), "--state", Path("endless.state")});
  writer.join();
  sigaction(SIGPIPE, &before, nullptr);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Samples("fed.wav"), Samples("out.wav"));

  // A gigabyte after the record, as a hole that costs no disk.
  Write("long.state", record);
  ASSERT_EQ(truncate(Path("long.state").c_str(), static_cast<off_t>(record.size()) + (off_t{1} << 30)), 0);
  r = Tool({"state", Path("long.state")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "note: 1073741824 bytes after the record are not part of it")) << r.out;
}

// A signal that cuts short the open of a state file nobody writes is an interruption, as for a
// sound input: exit 1, nothing written.
TEST_F(StateFiles, AnInterruptedStateFileIsAFailure) {
  ASSERT_EQ(RunTool(TARNIVO_HOST_TOOL, {"make-signal", Path("in.wav"), "--seconds", "0.1"}).exitCode, 0);
  ASSERT_EQ(mkfifo(Path("pipe.state").c_str(), 0600), 0);
  for (const std::vector<std::string>& args : StateReaders()) {
    const pid_t pid = StartStateReader(args);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(tarnivo::test::WaitUntilAsleepInOpen(pid)) << args[0];
    kill(pid, SIGTERM);
    EXPECT_EQ(tarnivo::test::ExitCodeOf(pid), 1) << args[0];
    const std::string err = tarnivo::test::ReadAll(Path("err.txt"));
    EXPECT_TRUE(Contains(err, "interrupted while opening '" + Path("pipe.state") + "'")) << err;
    EXPECT_EQ(Files(), (std::vector<std::string>{"err.txt", "in.wav", "pipe.state"})) << args[0];
  }
}

// A state file that has given half its header, or its header and part of its data, the tool
// waiting for the rest: a signal then is an interruption, not a file too short for its claim.
TEST_F(StateFiles, ASignalWhileAStateIsReadIsAFailure) {
  ASSERT_EQ(RunTool(TARNIVO_HOST_TOOL, {"make-signal", Path("in.wav"), "--seconds", "0.1"}).exitCode, 0);
  ASSERT_EQ(mkfifo(Path("pipe.state").c_str(), 0600), 0);
  const Bytes halfHeader(kChunkHeaderBytes / 2, 0);
  const Bytes partOfData = RecordBytes(172, kTrv1, 10);
  for (const std::vector<std::string>& args : StateReaders())
    for (const Bytes* given : {&halfHeader, &partOfData}) {
      SCOPED_TRACE(args[0] + " after " + std::to_string(given->size()) + " bytes");
      const Bytes& header = *given;
      const pid_t pid = StartStateReader(args);
      ASSERT_GT(pid, 0);
      ASSERT_TRUE(tarnivo::test::WaitUntilAsleepInOpen(pid)) << args[0];
      const int writer = open(Path("pipe.state").c_str(), O_WRONLY);
      ASSERT_GE(writer, 0);
      ASSERT_EQ(write(writer, header.data(), header.size()), static_cast<ssize_t>(header.size()));
      EXPECT_TRUE(tarnivo::test::WaitUntilAsleepInRead(pid)) << args[0];
      kill(pid, SIGTERM);
      EXPECT_EQ(tarnivo::test::ExitCodeOf(pid), 1) << args[0];
      close(writer);
      const std::string err = tarnivo::test::ReadAll(Path("err.txt"));
      EXPECT_TRUE(Contains(err, "interrupted while reading '" + Path("pipe.state") + "'")) << err;
      EXPECT_EQ(Files(), (std::vector<std::string>{"err.txt", "in.wav", "pipe.state"})) << args[0];
    }
}

}  // namespace
