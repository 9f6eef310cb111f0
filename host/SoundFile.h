// Sound files as the tool reads and writes them: any file the sound-file library reads, frames of
// interleaved 32-bit float samples, and output that only appears under its name once it is complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnivo::host {

enum class SampleFormat { kFloat, kDouble, kPcm16, kPcm24, kPcm32 };

// "float", "double", "pcm16", "pcm24", "pcm32"; false for another name.
bool ParseSampleFormat(const std::string& name, SampleFormat* format);
std::string SampleFormatName(SampleFormat format);
// "32-bit float", "16-bit integer" ...
std::string SampleFormatText(SampleFormat format);
inline bool IsIntegerFormat(SampleFormat format) {
  return format == SampleFormat::kPcm16 || format == SampleFormat::kPcm24 || format == SampleFormat::kPcm32;
}

struct SoundFileInfo {
  int64_t frames = 0;
  int32_t sampleRate = 0;
  int32_t channels = 0;
  std::string formatName;  // the container as the library names it, "WAV (Microsoft)"
  // Set when the sound data ends before the header says: "its header gives 8000 bytes of sound
  // data, the file holds 4014". frames is what the file holds.
  std::string shortfall;
  // False where the header leaves the length open (a stream's size field of all ones): frames is
  // then no claim, only what the library makes of it.
  bool lengthKnown = true;
};

bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);

// Whether path may be written as an output: not standard output ("-", /dev/stdout), not a
// directory, not a device, pipe or socket, and not an existing file unless replace is given.
// False with a message otherwise.
bool CheckOutputPath(const std::string& path, bool replace, std::string* error);

// What an output is written as.
struct OutputFormat {
  int major = 0;              // the library's container code
  int subtype = 0;            // and its sample coding
  std::string containerName;  // "WAV (Microsoft)", "RF64 (RIFF 64)"
  std::string samplesText;    // "32-bit float", "Vorbis (lossy)"
};

// Outputs of containers whose size fields have 32 bits stay below this many bytes of sound data.
constexpr int64_t kMaxBytesIn32BitContainer = (int64_t{1} << 32) - (int64_t{1} << 20);

// The container for path's extension (wav, aiff, flac, ogg ...) holding frames frames of the format
// given: a WAV output that would pass 4 GiB becomes RF64, and .ogg / .oga are Vorbis (formatGiven
// is refused there, since Vorbis has no choice of sample format). Other containers with 32-bit
// sizes refuse such an output. False with a message otherwise.
bool ChooseOutputFormat(const std::string& path, int32_t sampleRate, int32_t channels, SampleFormat format,
                        bool formatGiven, int64_t frames, OutputFormat* out, std::string* error);

class SoundFileReader {
 public:
  // Null with the library's reason on failure.
  static std::unique_ptr<SoundFileReader> Open(const std::string& path, std::string* error);
  ~SoundFileReader();
  SoundFileReader(const SoundFileReader&) = delete;
  SoundFileReader& operator=(const SoundFileReader&) = delete;

  const SoundFileInfo& Info() const { return mInfo; }
  // Up to frames frames into interleaved; fewer only at the end, 0 there. Negative on a read error,
  // also one that cuts a request short.
  int64_t Read(float* interleaved, int64_t frames);

 private:
  SoundFileReader() = default;
  void* mFile = nullptr;
  SoundFileInfo mInfo;
  // Regular files are read in large chunks, handed out from here. Other inputs (pipes) are read as
  // asked, so that a slow writer holds a request up no longer than it must.
  std::vector<float> mChunk;
  int64_t mChunkFrames = 0;  // its capacity; 0 when reads go straight to the library
  int64_t mNext = 0;         // the first frame not handed out
  int64_t mHeld = 0;         // frames in it
  bool mEnded = false;
  bool mFailed = false;
};

class SoundFileWriter {
 public:
  // Writes into a file without a name in path's directory where the file system has them, so that
  // nothing is left if the process dies; elsewhere into a hidden temporary file beside path. Commit
  // puts it in path's place. A file it will replace lends it its permissions. Integer formats clip
  // what lies beyond full scale. Null with a message on failure.
  static std::unique_ptr<SoundFileWriter> Create(const std::string& path, int32_t sampleRate, int32_t channels,
                                                 const OutputFormat& format, std::string* error);
  // Removes the temporary file unless committed.
  ~SoundFileWriter();
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  // Collects frames and writes them in large chunks, so a failure may come from frames given in an
  // earlier call, or only from Commit.
  bool Write(const float* interleaved, int64_t frames, std::string* error);
  // Completes the file, then puts it in path's place: over what is there when replace is true;
  // otherwise an output that appeared meanwhile is kept and Commit fails. False with a message;
  // the temporary file is gone then too.
  bool Commit(std::string* error, bool replace);
  // Empty when the file has no name until Commit.
  const std::string& TemporaryPath() const { return mTempPath; }

 private:
  SoundFileWriter() = default;
  void Discard();
  bool Place(bool replace);
  bool WriteNow(const float* interleaved, int64_t frames, std::string* error);
  bool Flush(std::string* error);

  void* mFile = nullptr;
  int32_t mChannels = 0;
  std::vector<float> mPending;
  int64_t mPendingCapacity = 0;  // frames
  int64_t mPendingFrames = 0;
  int mFd = -1;
  std::string mPath;
  std::string mTempPath;
  bool mCommitted = false;
};

}  // namespace tarnivo::host
