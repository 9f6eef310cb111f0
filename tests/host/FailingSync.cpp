// Preloaded into the tool by the tests: every sync fails as on a disk that lost the write, so that
// an output that is put in place unsynced shows. Exported against the build's hidden default.
#include <cerrno>

extern "C" __attribute__((visibility("default"))) int fsync(int) {
  errno = EIO;
  return -1;
}

extern "C" __attribute__((visibility("default"))) int fdatasync(int) {
  errno = EIO;
  return -1;
}
