// Paths as the tool names them in messages and checks them, and the one path every output (sound,
// state, picture) takes: written unseen, and put under its name only once it is complete.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace tarnivo::host {

// 'path', as every message names a file.
std::string Quoted(const std::string& path);
// "." for a bare name, "/" for a name in the root.
std::string DirectoryOf(const std::string& path);
std::string BaseName(const std::string& path);

// Whether anything has the name, a dangling symbolic link included.
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);

// Whether two paths name one file: the same device and inode when both exist, else the same path
// once the directories and links in it are resolved (a file yet to be made).
bool SameFile(const std::string& a, const std::string& b);

// Whether path may be written as an output: not standard output ("-", /dev/stdout), a name the file
// system takes (no part longer than 255 bytes), not a directory, not a device, pipe or socket, and
// nothing that exists, a dangling link included, unless replace is given. False with a message.
bool CheckOutputPath(const std::string& path, bool replace, std::string* error);

// A file being written for path. It has no name where the file system allows that, so that nothing
// is left if the process dies; elsewhere a short hidden one beside path, so that every name up to
// the longest still fits. Place puts it under path once it is complete.
class OutputFile {
 public:
  // Null with a message naming the directory on failure.
  static std::unique_ptr<OutputFile> Create(const std::string& path, std::string* error);
  // Removes the file unless placed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  int Fd() const { return mFd; }
  // A name through which code that only takes names can open the file again.
  std::string OpenName() const;
  // Empty when the file has no name until Place.
  const std::string& TemporaryPath() const { return mTempPath; }
  // Whether what was written ends with these bytes: a format's last mark, for writers that may not
  // report a failed write.
  bool EndsWith(const void* bytes, size_t size) const;

  // Makes the file durable and gives it path's name: over what is there when replace is true, and
  // then with the replaced file's mode, owner and group (as far as the process may give them);
  // otherwise a file that appeared meanwhile is kept and Place fails. False with a message, and the
  // file is gone then.
  bool Place(bool replace, std::string* error);
  // Drops the file without placing it.
  void Discard();

 private:
  OutputFile() = default;
  bool Link(bool replace);

  int mFd = -1;
  std::string mPath;
  std::string mTempPath;
  bool mPlaced = false;
};

}  // namespace tarnivo::host
