#include "host/StateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/Paths.h"

namespace tarnivo::host {

namespace {

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

StateRecord::StateRecord(size_t dataBytes) : mBytes(kChunkHeaderBytes + dataBytes) {
  Chunk()->fSize = static_cast<int32_t>(dataBytes);
}

bool StateRecord::FromBytes(std::vector<uint8_t> bytes, StateRecord* record, size_t* trailing, std::string* error) {
  if (bytes.size() < kChunkHeaderBytes) {
    *error = "holds " + std::to_string(bytes.size()) + " bytes, fewer than the " + std::to_string(kChunkHeaderBytes) +
             " of a chunk record's header";
    return false;
  }
  int32_t size = 0;
  std::memcpy(&size, bytes.data() + offsetof(AAX_SPlugInChunk, fSize), sizeof size);
  const size_t held = bytes.size() - kChunkHeaderBytes;
  if (size < 0) {
    *error = "its size field gives " + std::to_string(size) + " bytes of data";
    return false;
  }
  if (static_cast<size_t>(size) > held) {
    *error = "its size field claims " + std::to_string(size) + " bytes of data, but only " + std::to_string(held) +
             " follow the header";
    return false;
  }
  if (trailing) *trailing = held - static_cast<size_t>(size);
  bytes.resize(kChunkHeaderBytes + static_cast<size_t>(size));
  record->mBytes = std::move(bytes);
  return true;
}

bool ReadStateFile(const std::string& path, StateRecord* record, size_t* trailing, std::string* error) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    *error = Quoted(path) + " is a directory";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = "cannot read " + Quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    *error = "reading " + Quoted(path) + " failed";
    return false;
  }
  std::string why;
  if (!StateRecord::FromBytes(std::move(bytes), record, trailing, &why)) {
    *error = Quoted(path) + " is no state file: " + why;
    return false;
  }
  return true;
}

bool WriteStateFile(const std::string& path, const StateRecord& record, bool replace, std::string* error) {
  std::string why;
  if (!CheckOutputPath(path, replace, &why)) {
    *error = Quoted(path) + ": " + why;
    return false;
  }
  std::unique_ptr<OutputFile> file = OutputFile::Create(path, error);
  if (!file) return false;
  if (!WriteAll(file->Fd(), record.Bytes().data(), record.Bytes().size())) {
    *error = "writing " + Quoted(path) + " failed: " + std::strerror(errno);
    return false;  // the file goes with it
  }
  if (!file->Place(replace, &why)) {
    *error = Quoted(path) + ": " + why;
    return false;
  }
  return true;
}

}  // namespace tarnivo::host
