/*
 * Reads and writes a saved state as a file holding one chunk record. ReadStateFile opens the file
 * with plain descriptors and reads the header first. It uses the header's size field to cap and
 * size the single data read, then hands the bytes to StateRecord::FromBytes to be checked. After
 * that it measures what follows the record without reading through it. WriteStateFile checks the
 * path, writes the record's bytes into an OutputFile through WriteAll and then places that file at
 * the path. On both sides an EINTR is kept apart from other errors, so the read can report
 * kInterrupted.
 */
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

// Loops because write may take only part of the buffer. EINTR retries the write, and a write that
// takes zero bytes is given ENOSPC so the caller's strerror message names a cause.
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

// Until size bytes or the end of the file; the count read, or -1 with errno set (EINTR too: a
// signal stops the read).
ssize_t ReadUpTo(int fd, uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, data + done, size - done);
    if (n < 0) return -1;
    // End of file gives a short count. FromBytes later refuses it when the size field claims more
    // than arrived.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

// The vector zero-fills the header, and only the size field is set. For 172 data bytes, mBytes
// holds 56 + 172 = 228 bytes.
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
  // Copied byte by byte out of the buffer, in host byte order.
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
  // Cuts off what follows the data, so the record holds only the header and the data.
  bytes.resize(kChunkHeaderBytes + static_cast<size_t>(size));
  record->mBytes = std::move(bytes);
  return true;
}

StateFileRead ReadStateFile(const std::string& path, StateRecord* record, int64_t* trailing, std::string* error) {
  // Opened here rather than through the C library, so that a signal cutting a blocked open short
  // is seen as such.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const bool interrupted = errno == EINTR;
    *error = (interrupted ? "interrupted while opening " : "cannot read ") + Quoted(path) +
             (interrupted ? "" : std::string(": ") + std::strerror(errno));
    return interrupted ? StateFileRead::kInterrupted : StateFileRead::kRefused;
  }
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    *error = Quoted(path) + " is a directory";
    return StateFileRead::kRefused;
  }
  auto failed = [&]() {
    const bool interrupted = errno == EINTR;
    *error = (interrupted ? "interrupted while reading " : "reading ") + Quoted(path) +
             (interrupted ? "" : std::string(" failed: ") + std::strerror(errno));
    return interrupted ? StateFileRead::kInterrupted : StateFileRead::kRefused;
  };

  // The header is read first so that its size field bounds the next read: no more data is read
  // than the record claims.
  std::vector<uint8_t> bytes(kChunkHeaderBytes);
  ssize_t n = ReadUpTo(fd, bytes.data(), bytes.size());
  if (n < 0) return failed();
  bytes.resize(static_cast<size_t>(n));
  // A file shorter than the header skips this block, and FromBytes refuses it.
  if (bytes.size() == kChunkHeaderBytes) {
    int32_t size = 0;
    std::memcpy(&size, bytes.data() + offsetof(AAX_SPlugInChunk, fSize), sizeof size);
    // Checked before resizing, so a large size field never becomes an allocation. A field of
    // 1000000 is refused at once.
    if (size > 0 && static_cast<size_t>(size) > kMaxStateDataBytes) {
      *error = Quoted(path) + " is no state file: its size field claims " + std::to_string(size) +
               " bytes of data, more than the " + std::to_string(kMaxStateDataBytes) + " a state holds";
      return StateFileRead::kRefused;
    }
    // A size of zero or less reads nothing more. FromBytes accepts zero and refuses a negative
    // size.
    if (size > 0) {
      bytes.resize(kChunkHeaderBytes + static_cast<size_t>(size));
      n = ReadUpTo(fd, bytes.data() + kChunkHeaderBytes, static_cast<size_t>(size));
      if (n < 0) return failed();
      bytes.resize(kChunkHeaderBytes + static_cast<size_t>(n));
    }
  }
  std::string why;
  // No trailing count is asked for, because the bytes here never go past the claimed data.
  if (!StateRecord::FromBytes(std::move(bytes), record, nullptr, &why)) {
    *error = Quoted(path) + " is no state file: " + why;
    return StateFileRead::kRefused;
  }
  // A regular file says how much follows; anything else is asked for one byte, never read to its end.
  int64_t after = 0;
  // The offset just past the record, since exactly the record has been read.
  const off_t at = lseek(fd, 0, SEEK_CUR);
  // If fstat failed, info stays zeroed and counts as no regular file, so the one-byte probe is
  // used. Example: a 228-byte record in a 230-byte file gives after = 2.
  if (S_ISREG(info.st_mode) && at >= 0 && info.st_size >= at) {
    after = info.st_size - at;
  } else {
    uint8_t probe = 0;
    n = ReadUpTo(fd, &probe, 1);
    if (n < 0) return failed();
    after = n > 0 ? kTrailingNotCounted : 0;
  }
  if (trailing) *trailing = after;
  return StateFileRead::kTaken;
}

bool WriteStateFile(const std::string& path, const StateRecord& record, bool replace, std::string* error) {
  std::string why;
  // Checked before anything is created, so a refused path leaves no file behind.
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
