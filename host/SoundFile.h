// Sound files as the tool reads and writes them: any file the sound-file library reads, frames of
// interleaved 32-bit float samples, and output that only appears under its name once it is complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Paths.h"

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
  // False for a pipe whose header cannot say how long it is (a streaming header's 0xFFFFFFFF bytes,
  // or no length at all): frames is then no more than the header's placeholder.
  bool lengthKnown = true;
  // Where the length is not known that way but the header gives a count all the same (W64, IFF,
  // AVR and MPC 2000 through a pipe): the frames it promises; -1 otherwise.
  int64_t claimedFrames = -1;
  // The library would read on past what the file holds (an SDS file's last block, repeated):
  // reading stops after frames.
  bool framesLimited = false;
};

// What an output is written as.
struct OutputFormat {
  int major = 0;              // the library's container code
  int subtype = 0;            // and its sample coding
  std::string containerName;  // "WAV (Microsoft)", "RF64 (RIFF 64), as WAV cannot hold more than 4 GiB"
  std::string samplesText;    // "32-bit float", "Vorbis (lossy)"
  // A WAV output whose length is not known beforehand: RF64 that stays plain WAV while it is small.
  bool rf64WhenLarge = false;
  // Sound data a container with 32-bit sizes holds at most; 0 for no limit.
  int64_t maxDataBytes = 0;
};

// Outputs of containers whose size fields have 32 bits stay below this many bytes of sound data.
constexpr int64_t kMaxBytesIn32BitContainer = (int64_t{1} << 32) - (int64_t{1} << 20);

// The container for path's extension (wav, aiff, flac, ogg ...) holding frames frames of the format
// given: a WAV output that would pass 4 GiB becomes RF64, and .ogg / .oga are Vorbis (formatGiven
// is refused there, since Vorbis has no choice of sample format). Other containers with 32-bit
// sizes refuse such an output. frames is negative when the length is not known before the input is
// read (a pipe): WAV is then written as RF64 that stays WAV while it is small, and the writer of
// another container with 32-bit sizes fails once the sound passes what it holds. False with a
// message otherwise.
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
  // also one that cuts a request short. A FLAC file whose decoder loses its way at the file's very
  // end is cut short: its sound ends there.
  int64_t Read(float* interleaved, int64_t frames);
  // Why the last read failed.
  const std::string& Error() const { return mError; }
  // Once reading has ended: where the sound stopped at a cut that no header's length shows (an Ogg
  // stream without its last page, from a file or a pipe), the words for it; empty otherwise.
  std::string CutWithoutClaim() const;

 private:
  SoundFileReader() = default;
  int64_t ReadFromLibrary(float* interleaved, int64_t frames);
  bool ReadRestAsSamples(int format);
  bool FailedAtTheEnd() const;
  void* mFile = nullptr;
  int mFd = -1;
  int64_t mLimit = -1;  // frames still to hand out where the file holds fewer than the library reads
  SoundFileInfo mInfo;
  // Regular files are read in large chunks, handed out from here. Other inputs (pipes) are read as
  // asked, so that a slow writer holds a request up no longer than it must.
  std::vector<float> mChunk;
  int64_t mChunkFrames = 0;  // its capacity; 0 when reads go straight to the library
  int64_t mNext = 0;         // the first frame not handed out
  int64_t mHeld = 0;         // frames in it
  bool mEnded = false;
  bool mFailed = false;
  // A stream of unknown length that the library reads only as far as its header's sizes go: more
  // after that is an error, not the end.
  bool mOpenEnded = false;
  std::string mError;
};

class SoundFileWriter {
 public:
  // Writes into an OutputFile for path; Commit puts it in path's place. Integer formats clip what
  // lies beyond full scale. Null with a message on failure.
  static std::unique_ptr<SoundFileWriter> Create(const std::string& path, int32_t sampleRate, int32_t channels,
                                                 const OutputFormat& format, std::string* error);
  // Removes the file unless committed.
  ~SoundFileWriter();
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  // Collects frames and writes them in large chunks, so a failure may come from frames given in an
  // earlier call, or only from Commit.
  bool Write(const float* interleaved, int64_t frames, std::string* error);
  // Completes the file, then puts it in path's place: over what is there when replace is true;
  // otherwise an output that appeared meanwhile is kept and Commit fails. Every byte the library
  // wrote, also while completing the file, must have reached it. False with a message; the file is
  // gone then too.
  bool Commit(std::string* error, bool replace);
  // Empty when the file has no name until Commit.
  const std::string& TemporaryPath() const;
  // The format's container name; after Commit, what the file became where that was open.
  const std::string& ContainerName() const { return mContainerName; }

  // What the library's writes on the file met: the first failure's errno, 0 for none.
  struct Sink {
    int fd = -1;
    int failure = 0;
  };

 private:
  SoundFileWriter() = default;
  void Discard();
  bool WriteNow(const float* interleaved, int64_t frames, std::string* error);
  bool Flush(std::string* error);
  std::string Failure() const;

  void* mFile = nullptr;
  std::unique_ptr<OutputFile> mOutput;
  Sink mSink;
  int32_t mChannels = 0;
  std::vector<float> mPending;
  int64_t mPendingCapacity = 0;  // frames
  int64_t mPendingFrames = 0;
  int64_t mFrameBytes = 0;  // of sound data, for the limit
  int64_t mMaxFrames = 0;   // 0 for no limit
  int64_t mFramesWritten = 0;
  std::string mContainerName;
  bool mRf64WhenLarge = false;
  bool mCommitted = false;
};

}  // namespace tarnivo::host
