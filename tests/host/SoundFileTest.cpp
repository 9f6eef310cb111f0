// The output side of sound files: which container an output is written as, how big it may grow,
// and that it has no name until it is complete.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/SoundFile.h"
#include "tests/host/TestSupport.h"

// A failing disk, for the sound-file library's reads and writes: once armed, reads of regular files
// stop with EIO after a number of bytes, writes to them fail with ENOSPC. Everything else passes.
// Visible, so that the library's calls come here.
namespace {
int64_t gReadBytesLeft = -1;  // -1: not armed
bool gFailWrites = false;

bool IsRegularFile(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) ssize_t read(int fd, void* buffer, size_t count) {
  if (gReadBytesLeft < 0 || !IsRegularFile(fd)) return syscall(SYS_read, fd, buffer, count);
  if (gReadBytesLeft == 0) {
    errno = EIO;
    return -1;
  }
  const ssize_t n = syscall(SYS_read, fd, buffer, std::min<size_t>(count, static_cast<size_t>(gReadBytesLeft)));
  if (n > 0) gReadBytesLeft -= n;
  return n;
}

extern "C" __attribute__((visibility("default"))) ssize_t write(int fd, const void* buffer, size_t count) {
  if (gFailWrites && IsRegularFile(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return syscall(SYS_write, fd, buffer, count);
}

namespace tarnivo::host {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Frames of stereo float that make exactly this many bytes of sound data.
constexpr int64_t StereoFloatFrames(int64_t bytes) { return bytes / 8; }

TEST(OutputFormat, ContainersFollowTheNameAndGrowPast4GiBOnlyWhereTheyCan) {
  const int64_t limit = StereoFloatFrames(kMaxBytesIn32BitContainer);
  const int64_t threeHours = int64_t{3} * 3600 * 192000;  // 16.6 GB of stereo float at 192 kHz
  struct Case {
    std::string name;
    int64_t frames;
    int major;  // 0: refused
    std::string says;
  } const cases[] = {
      {"a.wav", 48000, SF_FORMAT_WAV, "WAV"},
      {"a.wav", limit, SF_FORMAT_WAV, "WAV"},
      {"a.wav", limit + 1, SF_FORMAT_RF64, "RF64"},
      {"a.WAVE", threeHours, SF_FORMAT_RF64, "RF64"},
      {"a.rf64", 10, SF_FORMAT_RF64, "RF64"},
      {"a.w64", threeHours, SF_FORMAT_W64, "W64"},
      {"a.caf", threeHours, SF_FORMAT_CAF, "CAF"},
      {"a.aiff", limit, SF_FORMAT_AIFF, "AIFF"},
      {"a.aif", limit + 1, 0, "cannot hold more than 4 GiB and this output would be 4.0 GiB"},
      {"a.au", threeHours, 0, "this output would be 15.4 GiB"},
      {"a.ogg", 48000, SF_FORMAT_OGG, "OGG"},
      {"a.oga", 48000, SF_FORMAT_OGG, "OGG"},
      {"a.xyz", 10, 0, "cannot tell the file type"},
  };
  for (const Case& c : cases) {
    OutputFormat format;
    std::string error;
    const bool ok = ChooseOutputFormat(c.name, 48000, 2, SampleFormat::kFloat, false, c.frames, &format, &error);
    EXPECT_EQ(ok, c.major != 0) << c.name << " " << c.frames << ": " << error;
    if (ok) {
      EXPECT_EQ(format.major, c.major) << c.name << " " << c.frames;
      EXPECT_TRUE(Contains(format.containerName, c.says)) << format.containerName;
    } else {
      EXPECT_TRUE(Contains(error, c.says)) << error;
    }
  }
  // Ogg holds Vorbis only; a sample format asked for is refused rather than ignored.
  OutputFormat format;
  std::string error;
  ASSERT_TRUE(ChooseOutputFormat("a.ogg", 48000, 2, SampleFormat::kFloat, false, 10, &format, &error));
  EXPECT_EQ(format.subtype, SF_FORMAT_VORBIS);
  EXPECT_FALSE(ChooseOutputFormat("a.ogg", 48000, 2, SampleFormat::kPcm16, true, 10, &format, &error));
  EXPECT_TRUE(Contains(error, "Vorbis")) << error;
}

class OutputFile : public tarnivo::test::ScratchDirTest {
 protected:
  OutputFile() : ScratchDirTest("tarnivo-soundfile") {}
};

// RF64 as a large WAV output gets it, written and read back through the tool's own writer and reader.
TEST_F(OutputFile, AnRF64OutputHasNoNameUntilCompleteAndReadsBack) {
  OutputFormat format;
  std::string error;
  ASSERT_TRUE(ChooseOutputFormat(dir + "/big.wav", 48000, 2, SampleFormat::kFloat, false,
                                 StereoFloatFrames(kMaxBytesIn32BitContainer) + 1, &format, &error));
  ASSERT_EQ(format.major, SF_FORMAT_RF64);
  std::unique_ptr<SoundFileWriter> writer = SoundFileWriter::Create(dir + "/big.wav", 48000, 2, format, &error);
  ASSERT_NE(writer, nullptr) << error;
  std::vector<float> samples(2000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i) / 4096.0f;
  ASSERT_TRUE(writer->Write(samples.data(), 1000, &error)) << error;
  // This file system has unnamed files: nothing under any name while it is written.
  EXPECT_TRUE(writer->TemporaryPath().empty());
  EXPECT_TRUE(Files().empty());
  ASSERT_TRUE(writer->Commit(&error, false)) << error;
  EXPECT_EQ(Files(), std::vector<std::string>{"big.wav"});

  std::unique_ptr<SoundFileReader> reader = SoundFileReader::Open(dir + "/big.wav", &error);
  ASSERT_NE(reader, nullptr) << error;
  EXPECT_TRUE(Contains(reader->Info().formatName, "RF64")) << reader->Info().formatName;
  std::vector<float> back(2000);
  EXPECT_EQ(reader->Read(back.data(), 1000), 1000);
  EXPECT_EQ(back, samples);
}

TEST_F(OutputFile, AnOutputGivenUpLeavesNothing) {
  OutputFormat format;
  std::string error;
  ASSERT_TRUE(ChooseOutputFormat(dir + "/a.flac", 48000, 1, SampleFormat::kPcm16, true, 10, &format, &error));
  {
    std::unique_ptr<SoundFileWriter> writer = SoundFileWriter::Create(dir + "/a.flac", 48000, 1, format, &error);
    ASSERT_NE(writer, nullptr) << error;
    const float samples[10] = {0.5f};
    ASSERT_TRUE(writer->Write(samples, 10, &error));
  }
  EXPECT_TRUE(Files().empty());
}

std::vector<float> Ramp(size_t count) {
  std::vector<float> samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(i % 10007) / 10007.0f - 0.5f;
  return samples;
}

// The reader and writer move large chunks while the caller's blocks are any size: every frame comes
// back in order whatever the block, across the chunk boundaries, in mono and stereo.
TEST_F(OutputFile, BlocksOfAnySizeReadBackWhatWasWritten) {
  for (const int32_t channels : {1, 2}) {
    for (const int64_t block : {int64_t{1}, int64_t{37}, int64_t{512}, int64_t{65536}, int64_t{100000}}) {
      SCOPED_TRACE("channels " + std::to_string(channels) + ", block " + std::to_string(block));
      const int64_t frames = 150001;
      const std::vector<float> samples = Ramp(static_cast<size_t>(frames * channels));
      OutputFormat format;
      std::string error;
      ASSERT_TRUE(
          ChooseOutputFormat(Path("a.wav"), 48000, channels, SampleFormat::kFloat, false, frames, &format, &error));
      std::unique_ptr<SoundFileWriter> writer = SoundFileWriter::Create(Path("a.wav"), 48000, channels, format, &error);
      ASSERT_NE(writer, nullptr) << error;
      for (int64_t at = 0; at < frames; at += block)
        ASSERT_TRUE(writer->Write(samples.data() + at * channels, std::min(block, frames - at), &error)) << error;
      ASSERT_TRUE(writer->Commit(&error, true)) << error;

      std::unique_ptr<SoundFileReader> reader = SoundFileReader::Open(Path("a.wav"), &error);
      ASSERT_NE(reader, nullptr) << error;
      ASSERT_EQ(reader->Info().frames, frames);
      std::vector<float> back(samples.size() + static_cast<size_t>(block * channels));
      int64_t got = 0;
      while (const int64_t n = reader->Read(back.data() + got * channels, block)) {
        ASSERT_GT(n, 0);
        got += n;
        // Short only at the end.
        if (n < block) {
          ASSERT_EQ(got, frames);
        }
      }
      ASSERT_EQ(got, frames);
      back.resize(samples.size());
      EXPECT_EQ(back, samples);
    }
  }
}

// A read that fails part way through a block fails that block: it is not taken for the end of the
// input, which would cut the output short without a word.
TEST_F(OutputFile, AReadErrorFailsTheBlockItCuts) {
  const int64_t frames = 200000;
  const std::vector<float> samples = Ramp(frames);
  OutputFormat format;
  std::string error;
  ASSERT_TRUE(ChooseOutputFormat(Path("a.wav"), 48000, 1, SampleFormat::kFloat, false, frames, &format, &error));
  std::unique_ptr<SoundFileWriter> writer = SoundFileWriter::Create(Path("a.wav"), 48000, 1, format, &error);
  ASSERT_NE(writer, nullptr) << error;
  ASSERT_TRUE(writer->Write(samples.data(), frames, &error)) << error;
  ASSERT_TRUE(writer->Commit(&error, true)) << error;

  for (const int64_t failAt : {int64_t{1000}, int64_t{70001}, int64_t{131072}}) {
    SCOPED_TRACE("failing after " + std::to_string(failAt) + " frames");
    std::unique_ptr<SoundFileReader> reader = SoundFileReader::Open(Path("a.wav"), &error);
    ASSERT_NE(reader, nullptr) << error;
    constexpr int64_t kBlock = 512;
    std::vector<float> block(kBlock);
    int64_t got = 0, n = 0;
    gReadBytesLeft = failAt * 4 + 2;  // within a sample
    while ((n = reader->Read(block.data(), kBlock)) == kBlock) {
      if (!std::equal(block.begin(), block.end(), samples.begin() + got)) break;
      got += n;
    }
    gReadBytesLeft = -1;
    EXPECT_EQ(n, -1) << "after " << got << " frames";
    EXPECT_EQ(got, failAt / kBlock * kBlock);
  }
}

// Frames held back for a larger write are still the output's, and FLAC and Ogg are completed only
// as the file is closed: when a write there fails, so does Commit, with the system's reason, and
// nothing is left.
TEST_F(OutputFile, AFailedHeldBackOrClosingWriteFailsCommitAndLeavesNothing) {
  const struct {
    const char* name;
    SampleFormat sampleFormat;
  } cases[] = {{"a.wav", SampleFormat::kFloat},
               {"a.wav", SampleFormat::kPcm16},
               {"a.flac", SampleFormat::kPcm16},
               {"a.ogg", SampleFormat::kFloat}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputFormat format;
    std::string error;
    const bool vorbis = Contains(c.name, "ogg");
    ASSERT_TRUE(ChooseOutputFormat(Path(c.name), 48000, 2, c.sampleFormat, !vorbis, 10000, &format, &error));
    std::unique_ptr<SoundFileWriter> writer = SoundFileWriter::Create(Path(c.name), 48000, 2, format, &error);
    ASSERT_NE(writer, nullptr) << error;
    const std::vector<float> samples = Ramp(2 * 512);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(writer->Write(samples.data(), 512, &error)) << error;
    gFailWrites = true;
    const bool committed = writer->Commit(&error, true);
    gFailWrites = false;
    EXPECT_FALSE(committed);
    EXPECT_TRUE(Contains(error, "No space left on device")) << error;
    writer.reset();
    EXPECT_TRUE(Files().empty());
  }
}

// Where the length is not known beforehand, WAV is RF64 that stays WAV while it is small, and a
// container with 32-bit sizes stops at what it holds rather than wrapping its sizes around.
TEST_F(OutputFile, AnOutputOfUnknownLengthIsDecidedByWhatIsWritten) {
  OutputFormat format;
  std::string error;
  ASSERT_TRUE(ChooseOutputFormat(Path("a.wav"), 48000, 2, SampleFormat::kFloat, false, -1, &format, &error));
  EXPECT_TRUE(format.rf64WhenLarge);
  std::unique_ptr<SoundFileWriter> writer = SoundFileWriter::Create(Path("a.wav"), 48000, 2, format, &error);
  ASSERT_NE(writer, nullptr) << error;
  const std::vector<float> samples = Ramp(2 * 1000);
  ASSERT_TRUE(writer->Write(samples.data(), 1000, &error)) << error;
  ASSERT_TRUE(writer->Commit(&error, false)) << error;
  std::unique_ptr<SoundFileReader> reader = SoundFileReader::Open(Path("a.wav"), &error);
  ASSERT_NE(reader, nullptr) << error;
  // A plain RIFF file (its format chunk as RF64 writes it, WAVE_FORMAT_EXTENSIBLE).
  EXPECT_EQ(reader->Info().formatName.rfind("WAV", 0), 0u) << reader->Info().formatName;
  EXPECT_EQ(reader->Info().frames, 1000);

  ASSERT_TRUE(ChooseOutputFormat(Path("a.aiff"), 48000, 2, SampleFormat::kFloat, false, -1, &format, &error));
  EXPECT_EQ(format.major, SF_FORMAT_AIFF);
  format.maxDataBytes = 8 * 1000;  // as if 4 GiB
  writer = SoundFileWriter::Create(Path("a.aiff"), 48000, 2, format, &error);
  ASSERT_NE(writer, nullptr) << error;
  ASSERT_TRUE(writer->Write(samples.data(), 600, &error)) << error;
  EXPECT_FALSE(writer->Write(samples.data(), 600, &error));
  EXPECT_TRUE(Contains(error, "passes the 4 GiB that AIFF")) << error;
  writer.reset();
  EXPECT_EQ(Files(), std::vector<std::string>{"a.wav"});
}

}  // namespace
}  // namespace tarnivo::host
