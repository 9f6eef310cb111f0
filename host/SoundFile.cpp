#include "host/SoundFile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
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
    case SampleFormat::kFloat:
      return SF_FORMAT_FLOAT;
    case SampleFormat::kDouble:
      return SF_FORMAT_DOUBLE;
    case SampleFormat::kPcm16:
      return SF_FORMAT_PCM_16;
    case SampleFormat::kPcm24:
      return SF_FORMAT_PCM_24;
    case SampleFormat::kPcm32:
      return SF_FORMAT_PCM_32;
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

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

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
    case SampleFormat::kFloat:
      return "32-bit float";
    case SampleFormat::kDouble:
      return "64-bit float";
    case SampleFormat::kPcm16:
      return "16-bit integer";
    case SampleFormat::kPcm24:
      return "24-bit integer";
    case SampleFormat::kPcm32:
      return "32-bit integer";
  }
  return "";
}

bool PathExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// ---- reading -------------------------------------------------------------------------------------

std::unique_ptr<SoundFileReader> SoundFileReader::Open(const std::string& path, std::string* error) {
  if (IsDirectory(path)) {
    *error = "is a directory";
    return nullptr;
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    *error = sf_strerror(nullptr);
    return nullptr;
  }
  std::unique_ptr<SoundFileReader> reader(new SoundFileReader);
  reader->mFile = file;
  reader->mInfo.frames = info.frames;
  reader->mInfo.sampleRate = info.samplerate;
  reader->mInfo.channels = info.channels;
  SF_FORMAT_INFO format{};
  format.format = info.format & SF_FORMAT_TYPEMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &format, sizeof format) == 0 && format.name)
    reader->mInfo.formatName = format.name;
  return reader;
}

SoundFileReader::~SoundFileReader() {
  if (mFile) sf_close(static_cast<SNDFILE*>(mFile));
}

int64_t SoundFileReader::Read(float* interleaved, int64_t frames) {
  const sf_count_t n = sf_readf_float(static_cast<SNDFILE*>(mFile), interleaved, frames);
  if (n == 0 && sf_error(static_cast<SNDFILE*>(mFile)) != SF_ERR_NO_ERROR) return -1;
  return n;
}

// ---- writing -------------------------------------------------------------------------------------

bool SoundFileWriter::CheckFormat(const std::string& path, int32_t sampleRate, int32_t channels,
                                  SampleFormat format, std::string* containerName, std::string* error) {
  const Container container = ContainerFor(path);
  if (container.major == 0) {
    *error = "cannot tell the file type from the name '" + BaseName(path) +
             "': give it an extension such as .wav, .aiff or .flac";
    return false;
  }
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = container.major | SubtypeOf(format);
  if (!sf_format_check(&info)) {
    *error = container.name + " files cannot hold " + SampleFormatText(format) + " samples (--format " +
             SampleFormatName(format) + "); choose another --format or file type";
    return false;
  }
  if (containerName) *containerName = container.name;
  return true;
}

std::unique_ptr<SoundFileWriter> SoundFileWriter::Create(const std::string& path, int32_t sampleRate,
                                                         int32_t channels, SampleFormat format, std::string* error) {
  if (!CheckFormat(path, sampleRate, channels, format, nullptr, error)) return nullptr;
  std::unique_ptr<SoundFileWriter> writer(new SoundFileWriter);
  writer->mPath = path;
  std::string pattern = DirectoryOf(path) + "/." + BaseName(path) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  writer->mFd = mkstemp(name.data());
  if (writer->mFd < 0) {
    *error = "cannot create a file in '" + DirectoryOf(path) + "': " + std::strerror(errno);
    return nullptr;
  }
  writer->mTempPath = name.data();
  fchmod(writer->mFd, NewFileMode());

  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = ContainerFor(path).major | SubtypeOf(format);
  SNDFILE* file = sf_open_fd(writer->mFd, SFM_WRITE, &info, SF_FALSE);
  if (!file) {
    *error = sf_strerror(nullptr);
    return nullptr;  // the destructor removes the temporary file
  }
  writer->mFile = file;
  // Without it, samples beyond full scale would wrap around in integer formats.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return writer;
}

SoundFileWriter::~SoundFileWriter() {
  if (!mCommitted) Discard();
}

void SoundFileWriter::Discard() {
  if (mFile) sf_close(static_cast<SNDFILE*>(mFile));
  mFile = nullptr;
  if (mFd >= 0) close(mFd);
  mFd = -1;
  if (!mTempPath.empty()) unlink(mTempPath.c_str());
  mTempPath.clear();
}

bool SoundFileWriter::Write(const float* interleaved, int64_t frames, std::string* error) {
  if (!mFile) {
    *error = "the output is closed";
    return false;
  }
  if (frames <= 0) return true;
  if (sf_writef_float(static_cast<SNDFILE*>(mFile), interleaved, frames) != frames) {
    *error = std::string("writing failed: ") + sf_strerror(static_cast<SNDFILE*>(mFile));
    return false;
  }
  return true;
}

bool SoundFileWriter::Commit(std::string* error, bool replace) {
  if (!mFile) {
    *error = "the output is closed";
    return false;
  }
  sf_write_sync(static_cast<SNDFILE*>(mFile));
  const int closed = sf_close(static_cast<SNDFILE*>(mFile));
  mFile = nullptr;
  if (closed != 0) {
    *error = std::string("completing the file failed: ") + sf_error_number(closed);
    Discard();
    return false;
  }
  if (fsync(mFd) != 0 || close(mFd) != 0) {
    mFd = -1;
    *error = std::string("completing the file failed: ") + std::strerror(errno);
    Discard();
    return false;
  }
  mFd = -1;
  // link() refuses an existing name atomically, so a file created during a long render survives.
  bool placed = replace ? std::rename(mTempPath.c_str(), mPath.c_str()) == 0
                        : link(mTempPath.c_str(), mPath.c_str()) == 0;
  // A file system without hard links: the best left is a check just before the rename.
  if (!placed && !replace && (errno == EPERM || errno == EOPNOTSUPP)) {
    struct stat existing {};
    if (lstat(mPath.c_str(), &existing) == 0) {
      errno = EEXIST;
    } else if (std::rename(mTempPath.c_str(), mPath.c_str()) == 0) {
      placed = true;
      replace = true;  // nothing left to unlink
    }
  }
  if (!placed) {
    *error = errno == EEXIST ? std::string("it appeared while rendering; give --overwrite to replace it")
                             : "cannot put the file in place: " + std::string(std::strerror(errno));
    Discard();
    return false;
  }
  if (!replace) unlink(mTempPath.c_str());
  mCommitted = true;
  return true;
}

}  // namespace tarnivo::host
