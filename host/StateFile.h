// A saved state as a host keeps it with a session: one chunk record exactly as the plug-in filled it,
// the SDK's 56-byte header (data size at byte 0, chunk ID at byte 20) and then the data, nothing
// before or after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/aax/AAX_IEffectParameters.h"

namespace tarnivo::host {

constexpr size_t kChunkHeaderBytes = offsetof(AAX_SPlugInChunk, fData);

class StateRecord {
 public:
  StateRecord() = default;
  // A record for dataBytes of data with the header zeroed.
  explicit StateRecord(size_t dataBytes);

  // False, with a message, for bytes shorter than the header, or whose size field is negative or
  // claims more data than they hold. What lies after the data is not part of the record:
  // *trailing counts it.
  static bool FromBytes(std::vector<uint8_t> bytes, StateRecord* record, size_t* trailing, std::string* error);

  AAX_SPlugInChunk* Chunk() { return reinterpret_cast<AAX_SPlugInChunk*>(mBytes.data()); }
  const AAX_SPlugInChunk* Chunk() const { return reinterpret_cast<const AAX_SPlugInChunk*>(mBytes.data()); }
  int32_t DataSize() const { return Chunk()->fSize; }
  AAX_CTypeID ChunkId() const { return Chunk()->fChunkID; }
  const uint8_t* Data() const { return mBytes.data() + kChunkHeaderBytes; }
  // Header and data.
  const std::vector<uint8_t>& Bytes() const { return mBytes; }

 private:
  std::vector<uint8_t> mBytes = std::vector<uint8_t>(kChunkHeaderBytes);
};

// A record the host takes holds at most this much data, far more than a plug-in's state needs
// (this plug-in's holds 172 bytes). A file is read no further than its record and one byte more, so
// that an endless one (a device, a pipe fed for ever) costs no more than a short one.
constexpr size_t kMaxStateDataBytes = 65536;

// What follows the record in a file that is no regular file: bytes, but not counted.
constexpr int64_t kTrailingNotCounted = -1;

enum class StateFileRead { kTaken, kRefused, kInterrupted };

// [main thread] Reads and checks a state file. *trailing (optional) is the number of bytes after
// the record, or kTrailingNotCounted. kRefused with a message naming the file; kInterrupted when a
// signal cut the open or a read short (a pipe nobody writes to).
StateFileRead ReadStateFile(const std::string& path, StateRecord* record, int64_t* trailing, std::string* error);

// [main thread] Writes the record as an OutputFile and then puts it in path's place, so that no
// half-written file is ever left there: over an existing file only when replace is true (its mode,
// owner and group kept), else a file that appeared meanwhile is kept and the write fails. The path
// must pass CheckOutputPath. False with a message.
bool WriteStateFile(const std::string& path, const StateRecord& record, bool replace, std::string* error);

}  // namespace tarnivo::host
