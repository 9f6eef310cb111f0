// Every output the tool writes (sound, state, editor picture) as a careless or hostile user meets
// it: a disk that fills while a file is completed, one file named in two ways, the longest names
// and dangling links, owners kept on replacing, and piped inputs whose header gives no length.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sndfile.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/host/TestSupport.h"

using tarnivo::test::RunResult;
using tarnivo::test::RunTool;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

struct Shape {
  int64_t frames = -1;  // -1 when the file does not read as sound
  int major = 0;
};

Shape ShapeOf(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  sf_close(file);
  return {info.frames, info.format & SF_FORMAT_TYPEMASK};
}

bool PathExistsIn(const std::string& dir, const std::string& name) {
  struct stat info {};
  return lstat((dir + "/" + name).c_str(), &info) == 0;
}

bool IsWholePng(const std::string& bytes) {
  static const std::string kStart("\x89PNG\r\n\x1a\n", 8);
  static const std::string kEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  return bytes.size() > 20 && bytes.compare(0, 8, kStart) == 0 && bytes.compare(bytes.size() - 12, 12, kEnd) == 0;
}

class Outputs : public tarnivo::test::ScratchDirTest {
 protected:
  Outputs() : ScratchDirTest("tarnivo-outputs") {}
  void SetUp() override {
    ScratchDirTest::SetUp();
    ASSERT_EQ(RunTool(TARNIVO_HOST_TOOL, {"make-signal", Path("in.wav"), "--seconds", "0.2"}).exitCode, 0);
  }

  RunResult Tool(std::vector<std::string> args) const {
    if (std::find(args.begin(), args.end(), "--module") == args.end())
      args.insert(args.end(), {"--module", TARNIVO_MODULE});
    return RunTool(TARNIVO_HOST_TOOL, args);
  }

  // The tool on a disk that is full after bytes bytes of any one file: the system refuses writes
  // beyond (EFBIG) as a full disk refuses them (ENOSPC), rather than raising SIGXFSZ.
  RunResult ToolOnFullDisk(rlim_t bytes, std::vector<std::string> args) const {
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = bytes;
    struct sigaction ignore {
    }, xfsz{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &xfsz);
    setrlimit(RLIMIT_FSIZE, &small);
    const RunResult r = Tool(std::move(args));
    setrlimit(RLIMIT_FSIZE, &before);
    sigaction(SIGXFSZ, &xfsz, nullptr);
    return r;
  }
};

// The containers that are completed as the file is closed (FLAC, Ogg), and one that is not: a write
// that fails anywhere, also the last, fails the render and leaves what was there.
TEST_F(Outputs, ADiskThatFillsWhileTheFileIsCompletedLeavesNothingAndKeepsTheOldFile) {
  const struct {
    const char* name;
    std::vector<std::string> format;
  } cases[] = {{"o.flac", {"--format", "pcm16"}}, {"o.ogg", {}}, {"o.wav", {"--format", "pcm16"}}};
  for (const auto& c : cases) {
    std::vector<std::string> args = {"render", Path("in.wav"), Path(c.name), "--quiet"};
    args.insert(args.end(), c.format.begin(), c.format.end());
    ASSERT_EQ(Tool(args).exitCode, 0) << c.name;
    const rlim_t size = static_cast<rlim_t>(Bytes(Path(c.name)).size());
    std::remove(Path(c.name).c_str());
    for (const rlim_t room : {size - 1, size - 100, size / 2}) {
      SCOPED_TRACE(std::string(c.name) + " with room for " + std::to_string(room) + " of " + std::to_string(size));
      RunResult r = ToolOnFullDisk(room, args);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_TRUE(Contains(r.err, "File too large")) << r.err;
      EXPECT_EQ(Files(), std::vector<std::string>{"in.wav"});

      Put(Path(c.name), "the good old file");
      std::vector<std::string> replacing = args;
      replacing.push_back("--overwrite");
      r = ToolOnFullDisk(room, replacing);
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_EQ(Bytes(Path(c.name)), "the good old file");
      EXPECT_EQ(Files(), (std::vector<std::string>{"in.wav", c.name}));
      std::remove(Path(c.name).c_str());
    }
  }
}

TEST_F(Outputs, AnEditorPictureIsWrittenAsEveryOutputIs) {
  ASSERT_EQ(Tool({"render", Path("in.wav"), Path("out.wav"), "--save-state", Path("s.state")}).exitCode, 0);
  RunResult r = Tool({"editor", "--snapshot", Path("a.png")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string picture = Bytes(Path("a.png"));
  ASSERT_TRUE(IsWholePng(picture));

  const struct {
    std::vector<std::string> args;
    const char* says;
  } refused[] = {
      {{"--snapshot", Path("a.png")}, "exists; give --overwrite"},
      {{"--snapshot", "-"}, "standard output is not supported"},
      {{"--snapshot", "/dev/stdout", "--overwrite"}, "standard output is not supported"},
      {{"--snapshot", "/dev/null", "--overwrite"}, "not a regular file"},
      {{"--snapshot", Path("b.png"), "--save-state", dir + "/./b.png"}, "is the --save-state FILE as well"},
      {{"--snapshot", Path("s.state"), "--state", Path("s.state"), "--overwrite"}, "is the --state FILE as well"},
      // A copy of the module, so that a tool that got this wrong spoils nothing but the copy.
      {{"--module", Path("m.aaxplugin"), "--snapshot", Path("c.png"), "--save-state", dir + "/./m.aaxplugin",
        "--overwrite"},
       "is the module as well"},
  };
  Put(Path("m.aaxplugin"), Bytes(TARNIVO_MODULE));
  const std::vector<std::string> files = Files();
  for (const auto& c : refused) {
    std::vector<std::string> args = {"editor"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    r = Tool(args);
    EXPECT_NE(r.exitCode, 0) << c.args[1];
    EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
    EXPECT_TRUE(r.out.empty()) << c.args[1];
    EXPECT_EQ(Files(), files) << c.args[1];
    EXPECT_NE(access("-", F_OK), 0);
  }
  EXPECT_EQ(Bytes(Path("a.png")), picture);
  EXPECT_EQ(Bytes(Path("m.aaxplugin")), Bytes(TARNIVO_MODULE));

  // Replaced only when asked, and then never by a picture cut short.
  Put(Path("a.png"), "the good old picture");
  r = ToolOnFullDisk(4096, {"editor", "--snapshot", Path("a.png"), "--overwrite"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(Bytes(Path("a.png")), "the good old picture");
  EXPECT_EQ(Files(), files);
  ASSERT_EQ(Tool({"editor", "--snapshot", Path("a.png"), "--overwrite"}).exitCode, 0);
  EXPECT_EQ(Bytes(Path("a.png")), picture);
}

// A drawing layer that ignores a failed write, stops halfway and reports success: the picture is
// refused all the same, under a new name as over an old file.
TEST_F(Outputs, APictureCutShortIsNeverPlaced) {
  Put(Path("a.png"), "the good old picture");
  for (const char* name : {"a.png", "b.png"}) {
    const RunResult r = Tool({"editor", "--snapshot", Path(name), "--overwrite", "--module", FAKE_CUT_PICTURE});
    EXPECT_EQ(r.exitCode, 1) << name << ": " << r.err;
    EXPECT_TRUE(Contains(r.err, "cut short")) << r.err;
    EXPECT_EQ(Bytes(Path("a.png")), "the good old picture");
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.png", "in.wav"})) << name;
  }
}

// One file under another spelling, through a link, or yet to be made: a command never writes one of
// its outputs over another, over its input, or over a state it reads.
TEST_F(Outputs, PathsAreComparedAsFilesNotAsSpellings) {
  ASSERT_EQ(Tool({"render", Path("in.wav"), Path("out.wav"), "--save-state", Path("st.wav")}).exitCode, 0);
  ASSERT_EQ(symlink(Path("in.wav").c_str(), Path("link.state").c_str()), 0);
  const std::string dirName = dir.substr(dir.rfind('/') + 1);
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{Path("new.wav"), "--save-state", dir + "/./new.wav"}, "is the sound output as well"},
      {{Path("out.wav"), "--save-state", dir + "//out.wav"}, "is the sound output as well"},
      {{Path("new.wav"), "--save-state", dir + "/../" + dirName + "/in.wav"}, "is the input as well"},
      {{Path("new.wav"), "--save-state", Path("link.state")}, "is the input as well"},
      {{Path("new.wav"), "--save-state", TARNIVO_MODULE}, "is the module as well"},
      {{Path("st.wav"), "--state", dir + "/./st.wav"}, "is the --state FILE as well"},
  };
  const std::vector<std::string> files = Files();
  const std::string input = Bytes(Path("in.wav"));
  for (const auto& c : cases) {
    std::vector<std::string> args = {"render", Path("in.wav")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("--overwrite");
    const RunResult r = Tool(args);
    EXPECT_EQ(r.exitCode, 2) << c.args[2];
    EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
    EXPECT_EQ(Files(), files);
  }
  EXPECT_EQ(Bytes(Path("in.wav")), input);
  // The same file in and out is a render in place, as before.
  EXPECT_EQ(Tool({"render", Path("in.wav"), dir + "/./in.wav", "--overwrite", "--quiet"}).exitCode, 0);
}

TEST_F(Outputs, NamesUpToTheLongestAreWrittenAndLongerOnesAndDanglingLinksAreFoundFirst) {
  for (const size_t length : {248, 251, 255}) {
    const std::string name = std::string(length - 6, 's') + ".state";
    const RunResult r = Tool({"render", Path("in.wav"), Path("out.wav"), "--save-state", Path(name), "--quiet"});
    EXPECT_EQ(r.exitCode, 0) << length << ": " << r.err;
    EXPECT_EQ(Bytes(Path(name)).size(), 56u + 172u) << length;
    std::remove(Path(name).c_str());
    std::remove(Path("out.wav").c_str());
  }
  const std::string tooLong = std::string(250, 'n') + ".state";
  ASSERT_EQ(symlink("nowhere.wav", Path("dangling.wav").c_str()), 0);
  const struct {
    std::vector<std::string> args;
    const char* says;
  } refused[] = {
      {{Path(std::string(252, 'n') + ".wav")}, "256 bytes long; file names have at most 255"},
      {{Path("out.wav"), "--save-state", Path(tooLong)}, "256 bytes long"},
      {{Path("dangling.wav")}, "a symbolic link to nothing"},
      {{Path("out.wav"), "--save-state", Path("dangling.wav")}, "a symbolic link to nothing"},
  };
  for (const auto& c : refused) {
    std::vector<std::string> args = {"render", Path("in.wav")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = Tool(args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;  // no render, no summary
    EXPECT_EQ(Files(), (std::vector<std::string>{"dangling.wav", "in.wav"}));
  }
  // Given --overwrite, the link's name is the output's.
  ASSERT_EQ(Tool({"render", Path("in.wav"), Path("dangling.wav"), "--overwrite", "--quiet"}).exitCode, 0);
  struct stat info {};
  ASSERT_EQ(lstat(Path("dangling.wav").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(ShapeOf(Path("dangling.wav")).frames, 9600);
}

// Sound, state and picture alike: the replaced file's mode, and its owner and group where the
// process may give them (root here; elsewhere only the mode is checked).
TEST_F(Outputs, AReplacedFileKeepsItsModeOwnerAndGroup) {
  const bool root = geteuid() == 0;
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"out.wav", {"render", Path("in.wav"), Path("out.wav")}},
      {"s.state", {"render", Path("in.wav"), Path("other.wav"), "--save-state", Path("s.state")}},
      {"a.png", {"editor", "--snapshot", Path("a.png")}},
  };
  for (const auto& c : cases) {
    for (const mode_t mode : {0600, 0640, 0444}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(mode));
      Put(Path(c.name), "old");
      ASSERT_EQ(chmod(Path(c.name).c_str(), mode), 0);
      if (root) {
        ASSERT_EQ(chown(Path(c.name).c_str(), 4242, 4343), 0);
      }
      std::vector<std::string> args = c.args;
      args.push_back("--overwrite");
      const RunResult r = Tool(args);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      struct stat info {};
      ASSERT_EQ(stat(Path(c.name).c_str(), &info), 0);
      EXPECT_NE(Bytes(Path(c.name)), "old");
      EXPECT_EQ(info.st_mode & 07777, mode);
      if (root) {
        EXPECT_EQ(info.st_uid, 4242u);
        EXPECT_EQ(info.st_gid, 4343u);
      }
    }
  }
}

// A WAV written to a pipe as it is made has a header whose sizes say 0xFFFFFFFF: nothing but the
// sound that arrives tells the length.
TEST_F(Outputs, APipedInputWithAStreamingHeaderIsJudgedByWhatArrives) {
  std::string stream = Bytes(Path("in.wav"));
  const size_t data = stream.find("data");
  ASSERT_NE(data, std::string::npos);
  for (const size_t at : {size_t{4}, data + 4}) stream.replace(at, 4, "\xff\xff\xff\xff");
  Put(Path("stream.wav"), stream);
  const struct {
    const char* name;
    int major;
    const char* summary;
  } cases[] = {{"o.wav", SF_FORMAT_WAVEX, "output: WAV (Microsoft), 32-bit float\n"},
               {"o.aiff", SF_FORMAT_AIFF, "output: AIFF (Apple/SGI), 32-bit float\n"},
               {"o.au", SF_FORMAT_AU, "output: AU (Sun/NeXT), 32-bit float\n"}};
  for (const auto& c : cases) {
    const std::string command = "cat '" + Path("stream.wav") + "' | '" + TARNIVO_HOST_TOOL + "' render /dev/stdin '" +
                                Path(c.name) + "' --module '" + TARNIVO_MODULE + "'";
    const RunResult r = RunTool("/bin/sh", {"-c", command});
    EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
    EXPECT_TRUE(Contains(r.out, c.summary)) << r.out;  // what the file became, not what it might have
    const Shape shape = ShapeOf(Path(c.name));
    EXPECT_EQ(shape.frames, 9600) << c.name;
    EXPECT_EQ(shape.major, c.major) << c.name;  // not RF64
  }
}

// An output the rename could not put in place is refused before the work, not found after it:
// another user's file in a directory with the sticky bit (as /tmp has), for every output. The old
// file stays and nothing else appears; a file of the tool's own user there is replaced as before.
TEST_F(Outputs, AFileTheToolMayNotReplaceIsRefusedBeforeTheWork) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to own files another user (uid 65534) then may not replace";
  const std::string sticky = Path("st");
  ASSERT_EQ(mkdir(sticky.c_str(), 0777), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod(Path("in.wav").c_str(), 0644), 0);
  const std::vector<std::string> theirs = {"theirs.png", "theirs.state", "theirs.wav"};
  for (const std::string& name : theirs) Put(sticky + "/" + name, "their file");
  const auto cleanUp = [&] {
    for (const char* name : {"theirs.png", "theirs.state", "theirs.wav", "mine.wav", "own.wav"})
      std::remove((sticky + "/" + name).c_str());
    rmdir(sticky.c_str());
  };
  const std::vector<std::string> cases[] = {
      {"render", Path("in.wav"), sticky + "/theirs.wav", "--overwrite"},
      {"render", Path("in.wav"), sticky + "/mine.wav", "--save-state", sticky + "/theirs.state", "--overwrite"},
      {"editor", "--snapshot", sticky + "/theirs.png", "--overwrite"},
  };
  for (std::vector<std::string> args : cases) {
    args.insert(args.end(), {"--module", TARNIVO_MODULE});
    const RunResult r = tarnivo::test::RunAsOtherUser(TARNIVO_HOST_TOOL, args);
    if (r.exitCode == tarnivo::test::kCannotSwitchUser || r.exitCode == tarnivo::test::kCannotExec) {
      cleanUp();
      GTEST_SKIP() << "user 65534 cannot run " << TARNIVO_HOST_TOOL << " with the module: " << r.err;
    }
    SCOPED_TRACE(args[2]);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(Contains(
        r.err, "cannot replace it: it is another user's (uid 0) in '" + sticky + "', a directory with the sticky bit"))
        << r.err;
    EXPECT_FALSE(Contains(r.err, "cannot put the file in place")) << r.err;
  }
  for (const std::string& name : theirs) EXPECT_EQ(Bytes(sticky + "/" + name), "their file") << name;
  EXPECT_FALSE(PathExistsIn(sticky, "mine.wav"));
  // The rule is the kernel's, no wider: the file of the user who runs the tool is replaced.
  Put(sticky + "/own.wav", "own file");
  ASSERT_EQ(chown((sticky + "/own.wav").c_str(), tarnivo::test::kOtherUser, tarnivo::test::kOtherUser), 0);
  const RunResult own = tarnivo::test::RunAsOtherUser(
      TARNIVO_HOST_TOOL, {"render", Path("in.wav"), sticky + "/own.wav", "--overwrite", "--module", TARNIVO_MODULE});
  EXPECT_EQ(own.exitCode, 0) << own.err;
  EXPECT_EQ(ShapeOf(sticky + "/own.wav").frames, 9600);
  cleanUp();
}

// A file marked append-only or immutable cannot lose its name either: refused first, and kept.
TEST_F(Outputs, AFileMarkedToStayIsRefusedBeforeTheWork) {
  for (const int mark : {FS_APPEND_FL, FS_IMMUTABLE_FL}) {
    SCOPED_TRACE(mark == FS_APPEND_FL ? "append-only" : "immutable");
    Put(Path("kept.wav"), "kept");
    const int fd = open(Path("kept.wav").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || (flags |= mark, ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)) {
      close(fd);
      std::remove(Path("kept.wav").c_str());
      GTEST_SKIP() << "the file system or this user cannot mark a file to stay: " << std::strerror(errno);
    }
    const RunResult r = Tool({"render", Path("in.wav"), Path("kept.wav"), "--overwrite"});
    flags &= ~mark;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
    close(fd);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(Contains(r.err, "cannot replace it: it is marked immutable or append-only")) << r.err;
    EXPECT_EQ(Bytes(Path("kept.wav")), "kept");
    EXPECT_EQ(Files(), (std::vector<std::string>{"in.wav", "kept.wav"}));
    std::remove(Path("kept.wav").c_str());
  }
}

// An output that is the tool's own standard output or error, opened for it by the shell, is one of
// its streams however it is named: refused first, for every output.
TEST_F(Outputs, AnOutputTheShellOpenedAsTheToolsStreamIsRefused) {
  const struct {
    const char* file;
    const char* redirect;
    std::vector<std::string> args;
    const char* stream;
  } cases[] = {
      {"r.wav", "2>", {"render", Path("in.wav"), Path("r.wav"), "--overwrite"}, "standard error"},
      {"r.wav", ">", {"render", Path("in.wav"), Path("r.wav"), "--overwrite"}, "standard output"},
      {"s.state",
       ">",
       {"render", Path("in.wav"), Path("o.wav"), "--save-state", Path("s.state"), "--overwrite"},
       "standard output"},
      {"x.png", ">", {"editor", "--snapshot", Path("x.png"), "--overwrite"}, "standard output"},
      {"x.png", "2>", {"editor", "--snapshot", Path("x.png")}, "standard error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.redirect) + " " + c.file);
    std::vector<std::string> args = {"-c", std::string("exec \"$0\" \"$@\" ") + c.redirect + " '" + Path(c.file) + "'",
                                     TARNIVO_HOST_TOOL};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--module", TARNIVO_MODULE});
    const RunResult r = RunTool("/bin/sh", args);
    const std::string said = r.err + Bytes(Path(c.file));
    EXPECT_EQ(r.exitCode, 2) << said;
    EXPECT_TRUE(Contains(said, std::string("it is where the tool's ") + c.stream + " goes")) << said;
    EXPECT_EQ(Files(), (std::vector<std::string>{"in.wav", c.file}));
    std::remove(Path(c.file).c_str());
  }
}

}  // namespace
