#include "host/SoundFile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

namespace tarnivo::host {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Extension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) return "";
  return Lower(path.substr(dot + 1));
}

int SubtypeOf(SampleFormat format) {
  switch (format) {
    case SampleFormat::kFloat: return SF_FORMAT_FLOAT;
    case SampleFormat::kDouble: return SF_FORMAT_DOUBLE;
    case SampleFormat::kPcm16: return SF_FORMAT_PCM_16;
    case SampleFormat::kPcm24: return SF_FORMAT_PCM_24;
    case SampleFormat::kPcm32: return SF_FORMAT_PCM_32;
  }
  return SF_FORMAT_FLOAT;
}

struct Container {
  int major = 0;
  std::string name;
};

// The container the library writes for a file name's extension; major 0 when none does.
Container ContainerFor(const std::string& path) {
  std::string ext = Extension(path);
  if (ext == "aif") ext = "aiff";
  if (ext == "wave") ext = "wav";
  if (ext == "ogg") ext = "oga";
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count && !ext.empty(); ++i) {
    SF_FORMAT_INFO info{};
    info.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || !info.extension) continue;
    if (Lower(info.extension) == ext) return {info.format & SF_FORMAT_TYPEMASK, info.name ? info.name : ext};
  }
  return {};
}

// The library names a header without a sample rate or channel count only as an incomplete
// structure; for RIFF files say which field it is. Empty when the header is not the problem.
std::string WaveHeaderProblem(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char riff[12];
  if (!file.read(riff, sizeof riff) || (std::memcmp(riff, "RIFF", 4) != 0 && std::memcmp(riff, "RF64", 4) != 0) ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return "";
  for (int chunks = 0; chunks < 64; ++chunks) {
    unsigned char head[8];
    if (!file.read(reinterpret_cast<char*>(head), sizeof head)) return "";
    const uint32_t size = head[4] | head[5] << 8 | head[6] << 16 | static_cast<uint32_t>(head[7]) << 24;
    if (std::memcmp(head, "fmt ", 4) != 0) {
      file.seekg(size + (size & 1), std::ios::cur);
      continue;
    }
    unsigned char fmt[8];
    if (size < sizeof fmt || !file.read(reinterpret_cast<char*>(fmt), sizeof fmt)) return "";
    const uint32_t channels = fmt[2] | fmt[3] << 8;
    const uint32_t rate = fmt[4] | fmt[5] << 8 | fmt[6] << 16 | static_cast<uint32_t>(fmt[7]) << 24;
    if (rate == 0) return "its header gives a sample rate of 0 Hz";
    if (channels == 0) return "its header gives 0 channels";
    return "";
  }
  return "";
}

// Of a file's sample coding; 0 where samples are not whole bytes each (ADPCM, lossless codings).
int BytesPerCodedSample(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 0;
  }
}

// The size fields the library checks against the file and the words its log gives them: the sound
// data's own (RIFF and AIFF, AU), or the whole file's where that is all it checks (W64, RF64).
struct SizeField {
  const char* name;
  bool soundData;
};
constexpr SizeField kSizeFields[] = {{"data", true}, {"SSND", true},  {"Data Size", true},
                                     {"BODY", true}, {"riff", false}, {"Riff size", false}};

// A size field of all ones leaves the length open, as a header written before its stream ends does.
constexpr unsigned long long kOpenSize = 0xFFFFFFFFull;

// The library reads what a file holds and only notes in its log where a header promised more
// ("data : 8000 (should be 4014)" for RIFF, the same for the size fields of other containers).
// Through a pipe it cannot check them, and where it takes the length from the file's size alone
// (W64, IFF, AVR, MPC 2000) the header's own count is kept as the claim.
void ReadSizeLog(SNDFILE* file, const SF_INFO& format, bool regular, SoundFileInfo* info) {
  std::vector<char> log(16384, '\0');
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()) - 1);
  const int major = format.format & SF_FORMAT_TYPEMASK;
  const int64_t frameBytes = int64_t{BytesPerCodedSample(format.format)} * format.channels;
  std::string line;
  for (const char* c = log.data();; ++c) {
    if (*c != '\n' && *c != '\0') {
      line += *c;
      continue;
    }
    long long said = 0;
    unsigned long long held = 0;
    char field[16] = {};
    const int got = std::sscanf(line.c_str(), " %15[A-Za-z0-9 ] : %lld (should be %llu)", field, &said, &held);
    std::string name = field;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (const SizeField& f : kSizeFields) {
      if (got < 2 || name != f.name) continue;
      const unsigned long long size = static_cast<unsigned long long>(said) & kOpenSize;
      if (f.soundData && (said == -1 || size == kOpenSize)) info->lengthKnown = false;
      if (got == 3 && info->lengthKnown && held < size && info->shortfall.empty())
        info->shortfall = "its header gives " + std::to_string(size) +
                          (f.soundData ? " bytes of sound data" : " bytes") + ", the file holds " +
                          std::to_string(held);
    }
    // Containers that count frames (AVR, MPC 2000) give the count as they read it. Through a pipe
    // the library's count is another header field, not what arrives: the end of the read tells.
    if (regular && got >= 2 && name == "Frames" && said > info->frames && info->frames >= 0 && info->shortfall.empty())
      info->shortfall =
          "its header gives " + std::to_string(said) + " frames, the file holds " + std::to_string(info->frames);
    // A MAT file's sound is a matrix of one row per channel.
    int rows = 0;
    long long columns = 0;
    if (std::sscanf(line.c_str(), " Rows : %d Cols : %lld", &rows, &columns) == 2 && rows == info->channels &&
        columns > info->frames && info->shortfall.empty())
      info->shortfall =
          "its header gives " + std::to_string(columns) + " frames, the file holds " + std::to_string(info->frames);
    // An SDS reader counts the blocks the file holds, and repeats the last one up to the header's
    // length.
    if (major == SF_FORMAT_SDS && regular && got == 2 && name == "Frames" && said >= 0 && said < info->frames &&
        info->shortfall.empty()) {
      info->shortfall =
          "its header gives " + std::to_string(info->frames) + " frames, the file holds " + std::to_string(said);
      info->frames = said;
      info->framesLimited = true;
    }
    if (line == "Seems to be a truncated file." && info->shortfall.empty())
      info->shortfall = "the file is cut short inside its sound data";
    // MAT4 gives what it holds against the matrix's size.
    if (std::sscanf(line.c_str(), "*** File seems to be truncated. %llu <--> %lld", &held, &said) == 2 &&
        held < static_cast<unsigned long long>(said) && info->shortfall.empty())
      info->shortfall =
          "its header gives " + std::to_string(said) + " bytes of sound data, the file holds " + std::to_string(held);
    // A streaming writer's placeholder (all ones, or nothing) is no claim.
    if (!regular && got == 2 && said > 0 && said < (1LL << 62)) {
      if (name == "Frames" && (major == SF_FORMAT_AVR || major == SF_FORMAT_MPC2K)) info->claimedFrames = said;
      // A W64 chunk's size counts its own 24-byte header.
      const long long bytes = major == SF_FORMAT_W64 && name == "data"   ? said - 24
                              : major == SF_FORMAT_SVX && name == "BODY" ? said
                                                                         : -1;
      if (bytes >= 0 && frameBytes > 0) info->claimedFrames = bytes / frameBytes;
    }
    line.clear();
    if (*c == '\0') break;
  }
}

// Some readers (CAF, RF64) skip about in the header, which a pipe cannot do: the library only
// notes it, then reads nothing or reads the sound from the wrong byte on.
bool SoughtInAPipe(SNDFILE* file) {
  std::vector<char> log(16384, '\0');
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()) - 1);
  return std::strstr(log.data(), "pipe seek to value other than pipeoffset") != nullptr;
}

// The library takes a NIST file's length from its size alone; the text header's sample_count is
// the claim.
std::string NistShortfall(int fd, int64_t frames) {
  char header[1025] = {};
  const ssize_t n = pread(fd, header, sizeof header - 1, 0);
  if (n <= 0) return "";
  const char* field = std::strstr(header, "\nsample_count -i ");
  long long claimed = 0;
  if (!field || std::sscanf(field, "\nsample_count -i %lld", &claimed) != 1 || claimed <= frames) return "";
  return "its header gives " + std::to_string(claimed) + " frames, the file holds " + std::to_string(frames);
}

int BytesPerSample(int subtype) {
  switch (subtype) {
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 4;
  }
}

// A pipe's header is taken at its word, except where it cannot give a length: streaming writers
// put the largest 32-bit size there, or nothing.
bool LengthKnown(const SF_INFO& info, bool regular) {
  if (regular) return true;
  if (info.frames <= 0 || info.frames == SF_COUNT_MAX) return false;
  const int bytes = BytesPerCodedSample(info.format);
  if (bytes == 0) return true;
  const int64_t frameBytes = int64_t{bytes} * info.channels;
  return info.frames * frameBytes < int64_t{0xFFFFFFFF} - frameBytes;
}

// The library refuses a CAF file cut short as malformed: where a chunk runs past the file's end,
// what it gives and what the file holds. Empty when that is not the problem.
std::string CafCut(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat info {};
  unsigned char head[12];
  if (fstat(fd, &info) != 0 || pread(fd, head, 8, 0) != 8 || std::memcmp(head, "caff", 4) != 0) return "";
  for (off_t at = 8; at + 12 <= info.st_size;) {
    if (pread(fd, head, sizeof head, at) != sizeof head) return "";
    int64_t size = 0;
    for (int i = 4; i < 12; ++i) size = size << 8 | head[i];
    at += 12;
    // A size of -1 runs to the end of the file, as a stream's data chunk does.
    if (size == -1) return "";
    if (size < 0 || size > info.st_size - at) {
      const bool data = std::memcmp(head, "data", 4) == 0;
      return "its header gives " + std::to_string(size) + (data ? " bytes of sound data" : " bytes for a chunk") +
             ", the file holds " + std::to_string(info.st_size - at);
    }
    at += size;
  }
  return "";
}

// The library names only what went wrong inside its reader; through a pipe, for these, it is the
// pipe. Empty for other failures.
std::string PipeRefusal(const std::string& why) {
  const std::string lower = Lower(why);
  const char* name = lower.find("flac") != std::string::npos                    ? "FLAC"
                     : lower.find("voc files over a pipe") != std::string::npos ? "VOC"
                                                                                : nullptr;
  if (!name) return "";
  return std::string("the library cannot read ") + name + " files from a pipe; give the file itself";
}

// Containers whose sizes do not stop at 4 GiB.
bool HoldsLargeFiles(int major) {
  return major == SF_FORMAT_RF64 || major == SF_FORMAT_W64 || major == SF_FORMAT_CAF || major == SF_FORMAT_FLAC ||
         major == SF_FORMAT_OGG || major == SF_FORMAT_RAW;
}

// Frames read or written per library call: a few hundred kilobytes, where the system calls no
// longer show.
constexpr int64_t kChunkFrames = 65536;

}  // namespace

namespace {
const struct {
  const char* name;
  SampleFormat format;
} kSampleFormatNames[] = {{"float", SampleFormat::kFloat},
                          {"double", SampleFormat::kDouble},
                          {"pcm16", SampleFormat::kPcm16},
                          {"pcm24", SampleFormat::kPcm24},
                          {"pcm32", SampleFormat::kPcm32}};
}  // namespace

bool ParseSampleFormat(const std::string& name, SampleFormat* format) {
  for (const auto& n : kSampleFormatNames) {
    if (Lower(name) == n.name) {
      *format = n.format;
      return true;
    }
  }
  return false;
}

std::string SampleFormatName(SampleFormat format) {
  for (const auto& n : kSampleFormatNames)
    if (n.format == format) return n.name;
  return "";
}

std::string SampleFormatText(SampleFormat format) {
  switch (format) {
    case SampleFormat::kFloat: return "32-bit float";
    case SampleFormat::kDouble: return "64-bit float";
    case SampleFormat::kPcm16: return "16-bit integer";
    case SampleFormat::kPcm24: return "24-bit integer";
    case SampleFormat::kPcm32: return "32-bit integer";
  }
  return "";
}

// ---- reading -------------------------------------------------------------------------------------

std::unique_ptr<SoundFileReader> SoundFileReader::Open(const std::string& path, std::string* error) {
  if (IsDirectory(path)) {
    *error = "is a directory";
    return nullptr;
  }
  // Opened here rather than by the library, which retries an open that a signal cut short: a pipe
  // that nobody writes to would hold the tool for ever.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno == EINTR ? "interrupted while opening it" : std::strerror(errno);
    return nullptr;
  }
  struct stat opened {};
  const bool regular = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
  SF_INFO info{};
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
  if (!file) {
    const std::string why = sf_strerror(nullptr);
    const std::string refusal = regular ? "" : PipeRefusal(why);
    // The library has closed fd.
    const std::string cut = regular ? CafCut(path) : "";
    *error = why;
    if (!refusal.empty()) *error = refusal;
    if (!cut.empty()) *error = "the file is cut short (" + cut + "), and the library reads no CAF file cut short";
    const std::string header = WaveHeaderProblem(path);
    if (!header.empty()) *error = header;
    return nullptr;
  }
  std::unique_ptr<SoundFileReader> reader(new SoundFileReader);
  reader->mFile = file;
  reader->mFd = fd;
  reader->mInfo.frames = info.frames;
  reader->mInfo.sampleRate = info.samplerate;
  reader->mInfo.channels = info.channels;
  SF_FORMAT_INFO format{};
  format.format = info.format & SF_FORMAT_TYPEMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &format, sizeof format) == 0 && format.name)
    reader->mInfo.formatName = format.name;
  if (!regular && SoughtInAPipe(file)) {
    *error = "the library cannot read " + (format.name ? std::string(format.name) : "these") +
             " files from a pipe, as it must seek in them; give the file itself";
    return nullptr;
  }
  const int major = info.format & SF_FORMAT_TYPEMASK;
  ReadSizeLog(file, info, regular, &reader->mInfo);
  if (major == SF_FORMAT_NIST && regular && reader->mInfo.shortfall.empty())
    reader->mInfo.shortfall = NistShortfall(fd, info.frames);
  reader->mInfo.lengthKnown = reader->mInfo.lengthKnown && LengthKnown(info, regular);
  // The library's marker for a length it could not find; no header claims it.
  if (info.frames == SF_COUNT_MAX) reader->mInfo.lengthKnown = false;
  if (!reader->mInfo.lengthKnown && !regular && (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) &&
      !reader->ReadRestAsSamples(info.format)) {
    *error = "reading on after its header failed: " + std::string(sf_strerror(nullptr));
    return nullptr;
  }
  // Other readers stop where the header's sizes say (an AIFF stream's all-ones size ends 4 GiB in).
  reader->mOpenEnded = !regular && !reader->mInfo.lengthKnown;
  if (reader->mInfo.framesLimited) reader->mLimit = reader->mInfo.frames;
  if (regular && info.channels > 0) {
    reader->mChunkFrames = kChunkFrames;
    reader->mChunk.resize(static_cast<size_t>(kChunkFrames) * info.channels);
  }
  return reader;
}

// A WAV stream's header that leaves its length open (all ones or 0 as its sizes) would have the
// library stop where those sizes say: 4 GiB in, or at once. In the codings that are bare samples,
// what follows the header is read as such, to the end of the pipe; in others, sound beyond what
// the library takes fails the read rather than being dropped.
bool SoundFileReader::ReadRestAsSamples(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: break;
    default: return true;
  }
  // The library has read the header and not a byte beyond it.
  SF_INFO raw{};
  raw.samplerate = mInfo.sampleRate;
  raw.channels = mInfo.channels;
  raw.format = SF_FORMAT_RAW | (format & SF_FORMAT_SUBMASK) |
               ((format & SF_FORMAT_ENDMASK) == SF_ENDIAN_BIG ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE);
  sf_close(static_cast<SNDFILE*>(mFile));
  mFile = sf_open_fd(mFd, SFM_READ, &raw, SF_FALSE);
  if (!mFile) mFd = -1;  // closed by the library's failure
  return mFile != nullptr;
}

SoundFileReader::~SoundFileReader() {
  if (mFile) sf_close(static_cast<SNDFILE*>(mFile));
  if (mFd >= 0) close(mFd);
}

int64_t SoundFileReader::Read(float* interleaved, int64_t frames) {
  if (mLimit >= 0) {
    frames = std::min(frames, mLimit);
    const int64_t n = ReadFromLibrary(interleaved, frames);
    if (n > 0) mLimit -= n;
    return n;
  }
  return ReadFromLibrary(interleaved, frames);
}

// A FLAC decoder that loses its way with every byte of the file read has met the file's end inside
// a frame: the file is cut short, and its sound ends there.
bool SoundFileReader::FailedAtTheEnd() const {
  struct stat info {};
  const off_t at = lseek(mFd, 0, SEEK_CUR);
  return mInfo.formatName.rfind("FLAC", 0) == 0 && fstat(mFd, &info) == 0 && at >= 0 && at >= info.st_size;
}

std::string SoundFileReader::CutWithoutClaim() const {
  std::vector<char> log(16384, '\0');
  sf_command(static_cast<SNDFILE*>(mFile), SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()) - 1);
  return std::strstr(log.data(), "ended unexpectedly without an End-Of-Stream flag")
             ? "it stops before its last Ogg page"
             : "";
}

int64_t SoundFileReader::ReadFromLibrary(float* interleaved, int64_t frames) {
  SNDFILE* file = static_cast<SNDFILE*>(mFile);
  if (mChunkFrames == 0) {
    const sf_count_t n = sf_readf_float(file, interleaved, frames);
    if (n < frames && sf_error(file) != SF_ERR_NO_ERROR) {
      mError = sf_strerror(file);
      return -1;
    }
    // Where the library stopped by the header's sizes, a byte more is sound it would drop.
    char more = 0;
    if (n < frames && mOpenEnded && read(mFd, &more, 1) == 1) {
      mOpenEnded = false;
      mError = "the stream goes on beyond the " + std::to_string(mInfo.frames) +
               " frames the library reads of it by its header's sizes; write it to a file and give that";
      return -1;
    }
    return n;
  }
  const size_t channels = static_cast<size_t>(mInfo.channels);
  int64_t done = 0;
  while (done < frames) {
    if (mNext == mHeld) {
      if (mEnded) break;
      // The library clears its error at each call, so this one is about this chunk. A failure part
      // way through it still hands out the frames before, but no request that reaches it.
      const sf_count_t n = sf_readf_float(file, mChunk.data(), mChunkFrames);
      mFailed = sf_error(file) != SF_ERR_NO_ERROR && !FailedAtTheEnd();
      if (mFailed) mError = sf_strerror(file);
      mEnded = mFailed || n < mChunkFrames;
      mNext = 0;
      mHeld = std::max<sf_count_t>(n, 0);
      continue;
    }
    const int64_t n = std::min(frames - done, mHeld - mNext);
    std::copy_n(mChunk.data() + static_cast<size_t>(mNext) * channels, static_cast<size_t>(n) * channels,
                interleaved + static_cast<size_t>(done) * channels);
    mNext += n;
    done += n;
  }
  if (done < frames && mFailed) return -1;
  return done;
}

// ---- writing -------------------------------------------------------------------------------------

namespace {

constexpr const char* kLargeWavName = "RF64 (RIFF 64), as WAV cannot hold more than 4 GiB";

}  // namespace

bool ChooseOutputFormat(const std::string& path, int32_t sampleRate, int32_t channels, SampleFormat format,
                        bool formatGiven, int64_t frames, OutputFormat* out, std::string* error) {
  const Container container = ContainerFor(path);
  if (container.major == 0) {
    *error = "cannot tell the file type from the name '" + BaseName(path) +
             "': give it an extension such as .wav, .aiff or .flac";
    return false;
  }
  if (container.major == SF_FORMAT_SD2) {
    *error = container.name +
             " files keep their header in a second file (a resource fork), which the library "
             "writes beside the output under a name of its own: choose another file type";
    return false;
  }
  OutputFormat chosen;
  chosen.major = container.major;
  chosen.containerName = container.name;
  if (container.major == SF_FORMAT_OGG) {
    if (formatGiven) {
      *error =
          "Ogg files are written as Vorbis (lossy), which has no --format: leave it out, or choose another "
          "file type";
      return false;
    }
    chosen.subtype = SF_FORMAT_VORBIS;
    chosen.samplesText = "Vorbis (lossy)";
  } else {
    chosen.subtype = SubtypeOf(format);
    chosen.samplesText = SampleFormatText(format);
  }
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = chosen.major | chosen.subtype;
  if (!sf_format_check(&info)) {
    // Some containers (SDS, XI, HTK) hold fewer channels in any sample format: that is the limit to name.
    int32_t most = 0;
    for (int32_t fewer = channels; fewer >= 1 && most == 0; --fewer)
      for (SampleFormat f : {format, SampleFormat::kPcm16, SampleFormat::kPcm24, SampleFormat::kPcm32,
                             SampleFormat::kFloat, SampleFormat::kDouble}) {
        SF_INFO tried = info;
        tried.channels = fewer;
        tried.format = chosen.major | (chosen.major == SF_FORMAT_OGG ? SF_FORMAT_VORBIS : SubtypeOf(f));
        if (sf_format_check(&tried)) most = fewer;
      }
    if (most > 0 && most < channels)
      *error = container.name + " files hold at most " + std::to_string(most) + (most == 1 ? " channel" : " channels") +
               " and the output has " + std::to_string(channels) + ": choose another file type";
    else if (most == 0)
      *error = container.name + " files take none of the sample formats this tool writes: choose another file type";
    else
      *error = container.name + " files cannot hold " + SampleFormatText(format) + " samples (--format " +
               SampleFormatName(format) + "); choose another --format or file type";
    return false;
  }
  // Size fields of 32 bits would wrap around and readers would see a fraction of the sound.
  if (!HoldsLargeFiles(chosen.major)) chosen.maxDataBytes = kMaxBytesIn32BitContainer;
  if (frames < 0 && (chosen.major == SF_FORMAT_WAV || chosen.major == SF_FORMAT_WAVEX)) {
    chosen.major = SF_FORMAT_RF64;
    chosen.rf64WhenLarge = true;
    chosen.maxDataBytes = 0;
  }
  const int64_t bytes = std::max<int64_t>(0, frames) * channels * BytesPerSample(chosen.subtype);
  if (bytes > kMaxBytesIn32BitContainer && !HoldsLargeFiles(chosen.major)) {
    if (chosen.major == SF_FORMAT_WAV || chosen.major == SF_FORMAT_WAVEX) {
      chosen.major = SF_FORMAT_RF64;
      chosen.maxDataBytes = 0;
      chosen.containerName = kLargeWavName;
    } else {
      char size[32];
      std::snprintf(size, sizeof size, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
      *error = container.name + " files cannot hold more than 4 GiB and this output would be " + size +
               " GiB: choose .wav (written as RF64), .w64, .caf or .flac";
      return false;
    }
  }
  *out = chosen;
  return true;
}

namespace {

// The library writes through these, so that every short write is seen: some containers (FLAC,
// Ogg) are completed inside sf_close, which does not report a failed write.
sf_count_t SinkLength(void* user) {
  struct stat info {};
  return fstat(static_cast<SoundFileWriter::Sink*>(user)->fd, &info) == 0 ? info.st_size : -1;
}

sf_count_t SinkSeek(sf_count_t offset, int whence, void* user) {
  return lseek(static_cast<SoundFileWriter::Sink*>(user)->fd, offset, whence);
}

sf_count_t SinkTell(void* user) { return lseek(static_cast<SoundFileWriter::Sink*>(user)->fd, 0, SEEK_CUR); }

sf_count_t SinkRead(void* data, sf_count_t count, void* user) {
  auto* sink = static_cast<SoundFileWriter::Sink*>(user);
  sf_count_t done = 0;
  while (done < count) {
    const ssize_t n = read(sink->fd, static_cast<char*>(data) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

sf_count_t SinkWrite(const void* data, sf_count_t count, void* user) {
  auto* sink = static_cast<SoundFileWriter::Sink*>(user);
  sf_count_t done = 0;
  while (done < count) {
    const ssize_t n = write(sink->fd, static_cast<const char*>(data) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (sink->failure == 0) sink->failure = n < 0 ? errno : ENOSPC;
      break;
    }
    done += n;
  }
  return done;
}

}  // namespace

std::unique_ptr<SoundFileWriter> SoundFileWriter::Create(const std::string& path, int32_t sampleRate, int32_t channels,
                                                         const OutputFormat& format, std::string* error) {
  std::unique_ptr<SoundFileWriter> writer(new SoundFileWriter);
  writer->mOutput = OutputFile::Create(path, error);
  if (!writer->mOutput) return nullptr;
  writer->mSink.fd = writer->mOutput->Fd();

  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = format.major | format.subtype;
  static SF_VIRTUAL_IO io{SinkLength, SinkSeek, SinkRead, SinkWrite, SinkTell};
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &writer->mSink);
  if (!file) {
    *error = sf_strerror(nullptr);
    return nullptr;  // the destructor removes the file
  }
  writer->mFile = file;
  writer->mChannels = channels;
  writer->mContainerName = format.containerName;
  writer->mFrameBytes = int64_t{channels} * BytesPerSample(format.subtype);
  if (format.maxDataBytes > 0) writer->mMaxFrames = format.maxDataBytes / writer->mFrameBytes;
  // The Vorbis encoder shapes its blocks by how much sound each call brings, so it gets the
  // caller's pieces as they come: the same sound as when it was written block by block.
  writer->mPendingCapacity = format.subtype == SF_FORMAT_VORBIS ? 0 : kChunkFrames;
  writer->mPending.resize(static_cast<size_t>(writer->mPendingCapacity) * channels);
  // Without it, samples beyond full scale would wrap around in integer formats.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  writer->mRf64WhenLarge = format.rf64WhenLarge;
  if (format.rf64WhenLarge) sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  return writer;
}

SoundFileWriter::~SoundFileWriter() {
  if (!mCommitted) Discard();
}

const std::string& SoundFileWriter::TemporaryPath() const {
  static const std::string kNone;
  return mOutput ? mOutput->TemporaryPath() : kNone;
}

void SoundFileWriter::Discard() {
  if (mFile) sf_close(static_cast<SNDFILE*>(mFile));
  mFile = nullptr;
  mOutput.reset();
}

std::string SoundFileWriter::Failure() const { return std::strerror(mSink.failure); }

bool SoundFileWriter::Write(const float* interleaved, int64_t frames, std::string* error) {
  if (!mFile) {
    *error = "the output is closed";
    return false;
  }
  if (frames <= 0) return true;
  if (mMaxFrames > 0 && mFramesWritten + mPendingFrames + frames > mMaxFrames) {
    *error = "the sound passes the 4 GiB that " + mContainerName +
             " files can hold (the input was longer than its header could say): choose .wav (written as RF64), "
             ".w64, .caf or .flac";
    return false;
  }
  if (mPendingFrames + frames > mPendingCapacity && !Flush(error)) return false;
  if (frames >= mPendingCapacity) return WriteNow(interleaved, frames, error);
  const size_t channels = static_cast<size_t>(mChannels);
  std::copy_n(interleaved, static_cast<size_t>(frames) * channels,
              mPending.data() + static_cast<size_t>(mPendingFrames) * channels);
  mPendingFrames += frames;
  return true;
}

bool SoundFileWriter::WriteNow(const float* interleaved, int64_t frames, std::string* error) {
  const sf_count_t written = sf_writef_float(static_cast<SNDFILE*>(mFile), interleaved, frames);
  if (mSink.failure != 0) {
    *error = "writing failed: " + Failure();
    return false;
  }
  if (written != frames) {
    *error = std::string("writing failed: ") + sf_strerror(static_cast<SNDFILE*>(mFile));
    return false;
  }
  mFramesWritten += frames;
  return true;
}

bool SoundFileWriter::Flush(std::string* error) {
  const int64_t frames = mPendingFrames;
  mPendingFrames = 0;
  return frames == 0 || WriteNow(mPending.data(), frames, error);
}

bool SoundFileWriter::Commit(std::string* error, bool replace) {
  if (!mFile) {
    *error = "the output is closed";
    return false;
  }
  if (!Flush(error)) {
    Discard();
    return false;
  }
  const int closed = sf_close(static_cast<SNDFILE*>(mFile));
  mFile = nullptr;
  if (closed != 0 || mSink.failure != 0) {
    *error = "completing the file failed: " + (mSink.failure != 0 ? Failure() : sf_error_number(closed));
    Discard();
    return false;
  }
  // Only the finished file tells whether a WAV of unknown length stayed small.
  char magic[4] = {};
  if (mRf64WhenLarge && pread(mOutput->Fd(), magic, sizeof magic, 0) == sizeof magic &&
      std::memcmp(magic, "RF64", 4) == 0)
    mContainerName = kLargeWavName;
  if (!mOutput->Place(replace, error)) {
    Discard();
    return false;
  }
  mCommitted = true;
  return true;
}

}  // namespace tarnivo::host
