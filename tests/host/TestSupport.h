// Helpers shared by the host tests: the dynamic symbols a module exports, and running the tool.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tarnivo::test {

// The names of the symbols a shared object defines in its dynamic symbol table, as
// `nm -D --defined-only` lists them. Empty when the file is no 64-bit ELF object.
inline std::vector<std::string> DefinedDynamicSymbols(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> names;
  if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0 ||
      bytes[EI_CLASS] != ELFCLASS64)
    return names;
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  auto section = [&](size_t i) {
    Elf64_Shdr s{};
    const size_t at = header.e_shoff + i * header.e_shentsize;
    if (at + sizeof s <= bytes.size()) std::memcpy(&s, bytes.data() + at, sizeof s);
    return s;
  };
  for (size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr dynsym = section(i);
    if (dynsym.sh_type != SHT_DYNSYM || dynsym.sh_entsize == 0) continue;
    const Elf64_Shdr strtab = section(dynsym.sh_link);
    for (size_t k = 1; k < dynsym.sh_size / dynsym.sh_entsize; ++k) {
      Elf64_Sym sym{};
      const size_t at = dynsym.sh_offset + k * dynsym.sh_entsize;
      if (at + sizeof sym > bytes.size()) break;
      std::memcpy(&sym, bytes.data() + at, sizeof sym);
      if (sym.st_shndx == SHN_UNDEF) continue;
      if (strtab.sh_offset + sym.st_name < bytes.size())
        names.emplace_back(bytes.c_str() + strtab.sh_offset + sym.st_name);
    }
  }
  return names;
}

// A test with a fresh directory under /tmp, removed with whatever the test left in it.
class ScratchDirTest : public ::testing::Test {
 protected:
  explicit ScratchDirTest(const char* prefix) : mPrefix(prefix) {}
  void SetUp() override {
    std::string pattern = std::string("/tmp/") + mPrefix + "-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    for (const std::string& name : Files()) std::remove(Path(name).c_str());
    rmdir(dir.c_str());
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // Every file in the directory, hidden ones (a temporary output) included.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir;

 private:
  const char* mPrefix;
};

struct RunResult {
  int exitCode = -1;  // -1 when the process did not exit normally
  std::string out;
  std::string err;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs a program with the arguments given, its output collected through temporary files.
inline RunResult RunTool(const std::string& program, const std::vector<std::string>& args) {
  char outPath[] = "/tmp/tarnivo-test-out-XXXXXX";
  char errPath[] = "/tmp/tarnivo-test-err-XXXXXX";
  const int outFd = mkstemp(outPath);
  const int errFd = mkstemp(errPath);
  RunResult result;
  if (outFd < 0 || errFd < 0) return result;

  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(outFd);
  close(errFd);
  result.out = ReadAll(outPath);
  result.err = ReadAll(errPath);
  unlink(outPath);
  unlink(errPath);
  return result;
}

// The tool as another user, from a child that drops the test's privileges (a test run as root), so
// that what that user may not do means something. Exit code kCannotSwitchUser when the switch
// failed, kCannotExec when that user cannot run the program.
constexpr uid_t kOtherUser = 65534;
constexpr int kCannotSwitchUser = 99;
constexpr int kCannotExec = 98;

inline RunResult RunAsOtherUser(const std::string& program, const std::vector<std::string>& args) {
  char errPath[] = "/tmp/tarnivo-test-err-XXXXXX";
  const int errFd = mkstemp(errPath);
  fchmod(errFd, 0666);
  RunResult result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(errFd, STDERR_FILENO);
    if (setgroups(0, nullptr) != 0 || setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(kCannotSwitchUser);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(kCannotExec);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  close(errFd);
  result.err = ReadAll(errPath);
  unlink(errPath);
  return result;
}

// Whether the process sleeps in one of the system calls given.
inline bool AsleepIn(pid_t pid, std::initializer_list<long> calls) {
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string stat = ReadAll(proc + "/stat");
  const size_t paren = stat.rfind(')');
  if (paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] != 'S') return false;
  long call = -1;
  if (std::sscanf(ReadAll(proc + "/syscall").c_str(), "%ld", &call) != 1) return false;
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Waits up to five seconds for it; false when it did not come.
inline bool WaitUntilAsleepIn(pid_t pid, std::initializer_list<long> calls) {
  for (int i = 0; i < 500; ++i) {
    if (AsleepIn(pid, calls)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// As the open of a FIFO sleeps until a writer comes.
inline bool WaitUntilAsleepInOpen(pid_t pid) { return WaitUntilAsleepIn(pid, {SYS_openat, SYS_open}); }
// As a read from a FIFO that has no more to give.
inline bool WaitUntilAsleepInRead(pid_t pid) { return WaitUntilAsleepIn(pid, {SYS_read}); }

// Starts a program with its standard output and error into the files given, its input from
// /dev/null; -1 when it could not start.
inline pid_t StartTool(const std::vector<std::string>& all, const std::string& outPath = "/dev/null",
                       const std::string& errPath = "/dev/null") {
  std::vector<std::string> args = all;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit code of a child, -1 when it did not exit normally.
inline int ExitCodeOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace tarnivo::test
