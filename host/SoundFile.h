// Sound files as the tool reads and writes them: any file the sound-file library reads, frames of
// interleaved 32-bit float samples, and output that only appears under its name once it is complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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
};

bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);

class SoundFileReader {
 public:
  // Null with the library's reason on failure.
  static std::unique_ptr<SoundFileReader> Open(const std::string& path, std::string* error);
  ~SoundFileReader();
  SoundFileReader(const SoundFileReader&) = delete;
  SoundFileReader& operator=(const SoundFileReader&) = delete;

  const SoundFileInfo& Info() const { return mInfo; }
  // Up to frames frames into interleaved; the number read, 0 at the end. Negative on a read error.
  int64_t Read(float* interleaved, int64_t frames);

 private:
  SoundFileReader() = default;
  void* mFile = nullptr;
  SoundFileInfo mInfo;
};

class SoundFileWriter {
 public:
  // Checks that the container, chosen by the extension of path (wav, aiff, flac, ...), can hold
  // the format; the container's name in containerName. False with a message otherwise.
  static bool CheckFormat(const std::string& path, int32_t sampleRate, int32_t channels, SampleFormat format,
                          std::string* containerName, std::string* error);
  // Writes into a new temporary file beside path; Commit puts it in path's place. Integer formats
  // clip what lies beyond full scale. Null with a message on failure.
  static std::unique_ptr<SoundFileWriter> Create(const std::string& path, int32_t sampleRate, int32_t channels,
                                                 SampleFormat format, std::string* error);
  // Removes the temporary file unless committed.
  ~SoundFileWriter();
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  bool Write(const float* interleaved, int64_t frames, std::string* error);
  // Completes the file, then puts it in path's place: over what is there when replace is true;
  // otherwise an output that appeared meanwhile is kept and Commit fails. False with a message;
  // the temporary file is gone then too.
  bool Commit(std::string* error, bool replace);
  const std::string& TemporaryPath() const { return mTempPath; }

 private:
  SoundFileWriter() = default;
  void Discard();

  void* mFile = nullptr;
  int mFd = -1;
  std::string mPath;
  std::string mTempPath;
  bool mCommitted = false;
};

}  // namespace tarnivo::host
