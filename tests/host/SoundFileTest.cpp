// The output side of sound files: which container an output is written as, how big it may grow,
// and that it has no name until it is complete.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/SoundFile.h"
#include "tests/host/TestSupport.h"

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

}  // namespace
}  // namespace tarnivo::host
