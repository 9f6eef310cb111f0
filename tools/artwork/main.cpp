// tarnivo-artwork: draws the editor's ten pictures and writes them as PNG files.
//
//   tarnivo-artwork --font Roboto-Regular.ttf --out DIR
//
// Exit codes: 0 written, 1 a picture could not be drawn or written, 2 bad usage.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "tools/artwork/Artwork.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Usage(const char* problem) {
  std::fprintf(stderr, "tarnivo-artwork: %s\nusage: tarnivo-artwork --font FONT.ttf --out DIR\n", problem);
  return kExitUsage;
}

// Written beside the target and renamed over it, so that a failed run never leaves a picture that
// looks finished to the build.
bool Write(cairo_surface_t* surface, const std::string& path) {
  const std::string partial = path + ".partial";
  const cairo_status_t status = cairo_surface_write_to_png(surface, partial.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "tarnivo-artwork: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
    std::remove(partial.c_str());
    return false;
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "tarnivo-artwork: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    std::remove(partial.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string font, out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--font" || arg == "--out") && i + 1 < argc) {
      (arg == "--font" ? font : out) = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      std::printf("usage: tarnivo-artwork --font FONT.ttf --out DIR\n");
      return 0;
    } else {
      return Usage(("unexpected argument: " + arg).c_str());
    }
  }
  if (font.empty() || out.empty()) return Usage("both --font and --out are needed");

  bool written = true;
  try {
    tarnivo::art::Typeface type(font);
    for (const auto& picture : tarnivo::art::DrawAll(type)) {
      if (cairo_surface_status(picture.surface) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "tarnivo-artwork: cannot draw %s: %s\n", picture.name.c_str(),
                     cairo_status_to_string(cairo_surface_status(picture.surface)));
        written = false;
      } else if (written) {
        written = Write(picture.surface, out + "/" + picture.name);
      }
      cairo_surface_destroy(picture.surface);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarnivo-artwork: %s\n", e.what());
    return kExitFailure;
  }
  return written ? 0 : kExitFailure;
}
