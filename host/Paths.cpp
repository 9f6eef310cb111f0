#include "host/Paths.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace tarnivo::host {

namespace {

bool IsStandardOutputName(const std::string& path) {
  for (const char* name : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"})
    if (path == name) return true;
  return false;
}

// A directory of links to a process's open files: /proc/self/fd, /proc/1234/fd, /proc/1234/task/1234/fd.
bool IsOpenFilesDirectory(const std::string& dir) {
  if (dir == "/dev/fd" || dir == "/proc/self/fd" || dir == "/proc/thread-self/fd") return true;
  unsigned pid = 0, task = 0;
  char end = 0;
  return std::sscanf(dir.c_str(), "/proc/%u/fd%c", &pid, &end) == 1 ||
         std::sscanf(dir.c_str(), "/proc/%u/task/%u/fd%c", &pid, &task, &end) == 2;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The path with its directory resolved; the name itself is what an output replaces, link or not.
std::string ResolvedPath(const std::string& path);

// However it is spelled (/dev/./stderr, /dev/fd/2): the output would take the place of the link
// the system keeps for a stream, or fail only after the work.
std::string StreamNamed(const std::string& path) {
  for (const std::string& name : {path, ResolvedPath(path)}) {
    const std::string dir = DirectoryOf(name), base = BaseName(name);
    if (IsStandardOutputName(name) || (dir == "/dev" && base == "stdout") || (IsOpenFilesDirectory(dir) && base == "1"))
      return "standard output is not supported; name a file to write";
    if ((dir == "/dev" && (base == "stdin" || base == "stderr")) || IsOpenFilesDirectory(dir))
      return "it names one of the tool's open files (standard input or error, say), not a file of its own; name a file "
             "to write";
  }
  return "";
}

std::string ResolvedPath(const std::string& path) {
  char* dir = realpath(DirectoryOf(path).c_str(), nullptr);
  if (!dir) return path;
  std::string resolved = dir;
  std::free(dir);
  if (resolved != "/") resolved += "/";
  return resolved + BaseName(path);
}

// Whether the file info describes is the tool's standard output or error, as the shell opens it for
// "> FILE" or "2> FILE": the refusal, or empty for neither.
std::string StreamThatIs(const struct stat& info) {
  const struct {
    int fd;
    const char* what;
  } streams[] = {{STDOUT_FILENO, "standard output"}, {STDERR_FILENO, "standard error"}};
  for (const auto& stream : streams) {
    struct stat open {};
    if (fstat(stream.fd, &open) == 0 && open.st_dev == info.st_dev && open.st_ino == info.st_ino)
      return std::string("it is where the tool's ") + stream.what +
             " goes (the shell opened it for the tool): the output would replace what the tool says; name another "
             "file";
  }
  return "";
}

bool HasCapability(int capability) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, data) != 0) return geteuid() == 0;
  return (data[capability / 32].effective >> (capability % 32)) & 1u;
}

// The inode flags that forbid removing a name (immutable, append-only), 0 where they cannot be read.
// The kernel reads and writes an int, whatever the request's declared type.
int RemovalFlags(const std::string& path, int kind) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | kind);
  if (fd < 0) return 0;
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
  close(fd);
  return flags & (FS_IMMUTABLE_FL | FS_APPEND_FL);
}

// Whether the rename that puts an output over the existing name (link: its lstat) would be allowed,
// told before the work rather than found after it. No probe can try a rename without doing it, so
// these are the kernel's rules for removing a name: the directory written and searched, neither it
// nor the file immutable or append-only, and in a sticky directory (/tmp) the file or the directory
// the tool's user's, or the power to pass over owners. Empty when allowed, else the reason.
std::string WhyNotReplaceable(const std::string& path, const struct stat& link) {
  const std::string dir = DirectoryOf(path);
  struct stat folder {};
  if (stat(dir.c_str(), &folder) != 0)
    return "cannot replace it: " + Quoted(dir) + " cannot be read: " + std::strerror(errno);
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return "cannot replace it: the directory " + Quoted(dir) + " may not be written: " + std::strerror(errno);
  if (RemovalFlags(dir, O_DIRECTORY) != 0)
    return "cannot replace it: the directory " + Quoted(dir) + " is marked immutable or append-only";
  if (S_ISREG(link.st_mode) && RemovalFlags(path, 0) != 0)
    return "cannot replace it: it is marked immutable or append-only";
  const uid_t self = geteuid();
  if ((folder.st_mode & S_ISVTX) && link.st_uid != self && folder.st_uid != self && !HasCapability(CAP_FOWNER))
    return "cannot replace it: it is another user's (uid " + std::to_string(link.st_uid) + ") in " + Quoted(dir) +
           ", a directory with the sticky bit, where only the file's owner, the directory's owner or a privileged "
           "user may replace it";
  return "";
}

// Short enough to fit beside any name the file system takes.
std::string HiddenName(const std::string& dir, uint64_t random) {
  char name[32];
  std::snprintf(name, sizeof name, "/.tarnivo-%012" PRIx64, static_cast<uint64_t>(random & 0xFFFFFFFFFFFFull));
  return dir + name;
}

}  // namespace

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool PathExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  const bool firstExists = stat(a.c_str(), &first) == 0;
  const bool secondExists = stat(b.c_str(), &second) == 0;
  if (firstExists && secondExists) return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  if (firstExists != secondExists) return false;
  return ResolvedPath(a) == ResolvedPath(b);
}

bool CheckOutputPath(const std::string& path, bool replace, std::string* error) {
  if (const std::string stream = StreamNamed(path); !stream.empty()) {
    *error = stream;
    return false;
  }
  if (BaseName(path).size() > NAME_MAX) {
    *error = "the name is " + std::to_string(BaseName(path).size()) + " bytes long; file names have at most " +
             std::to_string(NAME_MAX);
    return false;
  }
  struct stat link {};
  if (lstat(path.c_str(), &link) != 0) {
    if (errno == ENAMETOOLONG) {
      *error = "the path is longer than the file system takes";
      return false;
    }
    if (errno == ENOTDIR) {
      *error = PathExists(DirectoryOf(path)) && !IsDirectory(DirectoryOf(path))
                   ? Quoted(DirectoryOf(path)) + " is not a directory"
                   : "a part of its directory is not a directory";
      return false;
    }
    return true;  // a directory that cannot be written is found when the file is made
  }
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    // A link to nothing: the output would take its name, so it counts as a file that exists.
    if (!replace) {
      *error = "it exists (a symbolic link to nothing); give --overwrite to replace it";
      return false;
    }
    *error = WhyNotReplaceable(path, link);
    return error->empty();
  }
  if (S_ISDIR(info.st_mode)) {
    *error = "it is a directory";
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *error = "it is not a regular file (a device, pipe or socket): only files are written, never replaced";
    return false;
  }
  if (const std::string stream = StreamThatIs(info); !stream.empty()) {
    *error = stream;
    return false;
  }
  if (!replace) {
    *error = "it exists; give --overwrite to replace it";
    return false;
  }
  *error = WhyNotReplaceable(path, link);
  return error->empty();
}

// ---- finished files --------------------------------------------------------------------------------

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& path, std::string* error) {
  std::unique_ptr<OutputFile> file(new OutputFile);
  file->mPath = path;
  const std::string dir = DirectoryOf(path);
  file->mFd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (file->mFd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string pattern = dir + "/.tarnivo-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    file->mFd = mkostemp(name.data(), O_CLOEXEC);
    if (file->mFd >= 0) file->mTempPath = name.data();
  }
  if (file->mFd < 0) {
    *error = "cannot create a file in " + Quoted(dir) + ": " + std::strerror(errno);
    return nullptr;
  }
  return file;
}

OutputFile::~OutputFile() {
  if (!mPlaced) Discard();
}

std::string OutputFile::OpenName() const {
  return mTempPath.empty() ? "/proc/self/fd/" + std::to_string(mFd) : mTempPath;
}

bool OutputFile::EndsWith(const void* bytes, size_t size) const {
  struct stat info {};
  if (mFd < 0 || fstat(mFd, &info) != 0 || info.st_size < static_cast<off_t>(size)) return false;
  std::vector<unsigned char> end(size);
  return pread(mFd, end.data(), size, info.st_size - static_cast<off_t>(size)) == static_cast<ssize_t>(size) &&
         std::memcmp(end.data(), bytes, size) == 0;
}

void OutputFile::Discard() {
  if (mFd >= 0) close(mFd);
  mFd = -1;
  if (!mTempPath.empty()) unlink(mTempPath.c_str());
  mTempPath.clear();
}

// link() refuses an existing name atomically, so a file made meanwhile survives unless replace is
// given. Replacing needs a name to rename from: an unnamed file gets a hidden one just before.
bool OutputFile::Link(bool replace) {
  if (mTempPath.empty()) {
    const std::string self = OpenName();
    if (!replace) return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, mPath.c_str(), AT_SYMLINK_FOLLOW) == 0;
    std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string temp = HiddenName(DirectoryOf(mPath), random());
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno == EEXIST) continue;
        return false;
      }
      if (std::rename(temp.c_str(), mPath.c_str()) == 0) return true;
      const int why = errno;
      unlink(temp.c_str());
      errno = why;
      return false;
    }
    errno = EEXIST;
    return false;
  }
  if (!replace && link(mTempPath.c_str(), mPath.c_str()) == 0) {
    unlink(mTempPath.c_str());
    mTempPath.clear();
    return true;
  }
  if (!replace) {
    // A file system without hard links: the best left is a check just before the rename.
    if (errno != EPERM && errno != EOPNOTSUPP) return false;
    if (PathExists(mPath)) {
      errno = EEXIST;
      return false;
    }
  }
  if (std::rename(mTempPath.c_str(), mPath.c_str()) != 0) return false;
  mTempPath.clear();
  return true;
}

bool OutputFile::Place(bool replace, std::string* error) {
  if (mFd < 0) {
    *error = "the output is closed";
    return false;
  }
  // A file it replaces lends it its mode, owner and group; a new one gets what the umask leaves.
  // Owner first: a change of owner clears the set-ID bits of the mode.
  struct stat existing {};
  if (replace && stat(mPath.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    if (fchown(mFd, existing.st_uid, existing.st_gid) != 0) (void)!fchown(mFd, static_cast<uid_t>(-1), existing.st_gid);
    fchmod(mFd, existing.st_mode & 07777);
  } else {
    fchmod(mFd, NewFileMode());
  }
  if (fsync(mFd) != 0) {
    *error = std::string("completing the file failed: ") + std::strerror(errno);
    Discard();
    return false;
  }
  if (!Link(replace)) {
    *error = errno == EEXIST ? std::string("it appeared meanwhile; give --overwrite to replace it")
                             : "cannot put the file in place: " + std::string(std::strerror(errno));
    Discard();
    return false;
  }
  mPlaced = true;
  const bool closed = close(mFd) == 0;
  mFd = -1;
  if (!closed) {
    *error = std::string("completing the file failed: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace tarnivo::host
