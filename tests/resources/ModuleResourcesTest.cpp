// The resources inside a loaded module: a small module linked like TARNIVO finds its table once it
// is loaded, and TARNIVO itself carries the pictures and the font.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "platform/os/OS.h"

namespace {

std::vector<uint8_t> Bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ModuleResources, RegisteredWhenTheModuleIsLoaded) {
  void* module = dlopen(PROBE_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  using Probe = const EmbeddedResource* (*)(const char*, const char*);
  auto probe = reinterpret_cast<Probe>(dlsym(module, "ProbeResource"));
  ASSERT_NE(probe, nullptr);
  for (const char* name : {"BG@2X.PNG", "KNOB@2X.PNG", "LINK@2X.PNG"}) {
    const EmbeddedResource* r = probe(name, "PNG");
    ASSERT_NE(r, nullptr) << name;
    EXPECT_GT(r->size, 8u);
    EXPECT_EQ(std::vector<uint8_t>(r->data, r->data + 4), (std::vector<uint8_t>{0x89, 'P', 'N', 'G'})) << name;
  }
  EXPECT_NE(probe("ROBOTO-REGULAR.TTF", "TTF"), nullptr);
  dlclose(module);
}

// The module's file holds every picture as drawn and the font, whole.
TEST(ModuleResources, TheBuiltModuleCarriesEveryPictureAndTheFont) {
  const std::vector<uint8_t> module = Bytes(TARNIVO_MODULE);
  ASSERT_FALSE(module.empty());
  std::vector<std::string> files;
  for (const char* name : {"BG", "KNOB", "BKNOB", "LKNOB", "MKNOB", "HKNOB", "SCREW", "OVER", "BY", "LINK"})
    files.push_back(std::string(TARNIVO_ART_DIR) + "/" + name + "@2X.PNG");
  files.push_back(TARNIVO_FONT_FILE);
  for (const std::string& file : files) {
    const std::vector<uint8_t> bytes = Bytes(file.c_str());
    ASSERT_FALSE(bytes.empty()) << file;
    const auto found =
        std::search(module.begin(), module.end(), std::boyer_moore_horspool_searcher(bytes.begin(), bytes.end()));
    EXPECT_NE(found, module.end()) << file;
  }
}

}  // namespace
