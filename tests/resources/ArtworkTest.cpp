// The artwork generator: the same bytes from every run, exactly what the build embedded, and clear
// failures that leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/OS.h"
#include "tools/artwork/Artwork.h"

namespace fs = std::filesystem;

namespace {

// The pictures the generator must write. The first test compares each one with the embedded
// resource of the same name and requires the output directory to hold exactly this many regular
// files.
const char* const kPictures[] = {"BG@2X.PNG",    "KNOB@2X.PNG",  "BKNOB@2X.PNG", "LKNOB@2X.PNG", "MKNOB@2X.PNG",
                                 "HKNOB@2X.PNG", "SCREW@2X.PNG", "OVER@2X.PNG",  "BY@2X.PNG",    "LINK@2X.PNG"};

// Reads a whole file as raw bytes. A file that cannot be opened yields an empty vector, which is
// why callers assert non-empty before comparing.
std::vector<uint8_t> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Generator : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array. Each
    // test gets a fresh directory, and TearDown removes it with everything in it.
    char pattern[] = "/tmp/tarnivo-artwork-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  // The generator's exit code.
  static int Run(const std::string& args) {
    // Single quotes keep a tool path with spaces as one shell word. stderr is discarded so the
    // expected failures stay quiet.
    const std::string command = std::string("'") + TARNIVO_ARTWORK_TOOL + "' " + args + " 2>/dev/null";
    const int status = std::system(command.c_str());
    // std::system returns a wait status. A normal exit yields the tool's own code, while death by
    // a signal maps to -1, which matches none of the expected codes 0, 1 or 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static std::string Quote(const fs::path& p) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely about "'" + string.
    std::string quoted = "'";
    quoted += p.string();
    quoted += '\'';
    return quoted;
  }

  fs::path dir;
};

TEST_F(Generator, TwoRunsWriteTheSameBytesAsTheBuildEmbedded) {
  // Separate output directories keep the second run from finding or overwriting the first run's
  // files, so byte equality shows the output really repeats.
  const fs::path first = dir / "first", second = dir / "second";
  fs::create_directories(first);
  fs::create_directories(second);
  ASSERT_EQ(Run("--font " + Quote(TARNIVO_FONT_FILE) + " --out " + Quote(first)), 0);
  ASSERT_EQ(Run("--font " + Quote(TARNIVO_FONT_FILE) + " --out " + Quote(second)), 0);

  // The address of this int is the handle given to both StoreModuleHandle and FindResource; being
  // static, it stays valid for the whole program.
  static int module = 0;
  StoreModuleHandle(&module);
  for (const char* name : kPictures) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> a = Bytes(first / name), b = Bytes(second / name);
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b);
    const EmbeddedResource* embedded = FindResource(&module, name, "PNG");
    ASSERT_NE(embedded, nullptr);
    // The generated bytes must equal the embedded resource exactly, not just decode to the same
    // picture.
    EXPECT_TRUE(a == std::vector<uint8_t>(embedded->data, embedded->data + embedded->size));
  }
  size_t files = 0;
  // Counting only regular files ignores subdirectories, while any leftover temporary or partial
  // file pushes the count above the number of pictures.
  for (const auto& entry : fs::directory_iterator(first)) files += entry.is_regular_file();
  EXPECT_EQ(files, std::size(kPictures)) << "nothing but the pictures, no partial files";
}

TEST_F(Generator, BadUsageAndUnreadableFontsFailWithoutWriting) {
  const fs::path notAFont = dir / "not-a-font.ttf";
  // This file has a .ttf name but only text in it, and it stays the one regular file in dir for
  // every case below.
  std::ofstream(notAFont) << "plain text";
  // Exit code 2 covers argument errors: nothing given, no --font, no --out, or the extra "--scale
  // 3". Exit code 1 covers failures after parsing: a missing font, a file that is not a font, and
  // an output directory that does not exist.
  struct Case {
    std::string args;
    int exitCode;
  } const cases[] = {
      {"", 2},
      {"--out " + Quote(dir), 2},
      {"--font " + Quote(TARNIVO_FONT_FILE), 2},
      {"--font " + Quote(TARNIVO_FONT_FILE) + " --out " + Quote(dir) + " --scale 3", 2},
      {"--font " + Quote(dir / "missing.ttf") + " --out " + Quote(dir), 1},
      {"--font " + Quote(notAFont) + " --out " + Quote(dir), 1},
      {"--font " + Quote(TARNIVO_FONT_FILE) + " --out " + Quote(dir / "no" / "such" / "dir"), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), c.exitCode) << c.args;
    size_t files = 0;
    // Even after a failure, dir must hold only not-a-font.ttf, so no case may leave a picture or
    // partial file behind.
    for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << c.args << ": only the test's own file is there";
  }
}

// The distance between two boxes, 0 when they touch or overlap.
double Apart(double l0, double t0, double r0, double b0, double l1, double t1, double r1, double b1) {
  // Each axis gap is how far one box lies past the other's far edge, or 0 where their spans
  // overlap. For x spans [0,10] and [13,20], dx = max(0, 3, -20) = 3; with dy = 4 the distance is
  // 5.
  const double dx = std::max({0.0, l1 - r0, l0 - r1}), dy = std::max({0.0, t1 - b0, t0 - b1});
  return std::hypot(dx, dy);
}

// The distance between a tick and a text's box.
double Apart(const tarnivo::art::TickLine& t, const tarnivo::art::PrintedText& box) {
  // Here top is never greater than bottom, so y grows downward.
  auto inside = [&](double x, double y) { return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom; };
  // A point is treated as a zero-size box.
  auto pointToBox = [&](double x, double y) { return Apart(x, y, x, y, box.left, box.top, box.right, box.bottom); };
  auto pointToTick = [&](double x, double y) {
    const double vx = t.x1 - t.x0, vy = t.y1 - t.y0;
    // k projects the point onto the tick and is clamped to [0,1] so the nearest point stays on the
    // segment. For a tick from (0,0) to (10,0) and the point (15,3), k = 150/100 → 1, the nearest
    // point is (10,0), and the distance is about 5.83.
    const double k = std::clamp(((x - t.x0) * vx + (y - t.y0) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    return std::hypot(t.x0 + k * vx - x, t.y0 + k * vy - y);
  };
  // A tick is shorter than any box is wide, so it crosses a box only with an end inside.
  if (inside(t.x0, t.y0) || inside(t.x1, t.y1)) return 0.0;
  // With neither end inside, the closest approach is either a tick end to the box or a box corner
  // to the tick, so the smallest of these six distances is the separation.
  return std::min({pointToBox(t.x0, t.y0), pointToBox(t.x1, t.y1), pointToTick(box.left, box.top),
                   pointToTick(box.right, box.top), pointToTick(box.left, box.bottom),
                   pointToTick(box.right, box.bottom)});
}

TEST(PanelPrint, EveryTextClearsEveryTickEveryOtherTextAndItsColumn) {
  const tarnivo::art::Typeface type(TARNIVO_FONT_FILE);
  const tarnivo::art::PanelPrint print = tarnivo::art::LayOutPanelPrint(type);
  // Marks and legends are checked as one list, so every pair across both kinds is compared.
  std::vector<tarnivo::art::PrintedText> texts = print.marks;
  texts.insert(texts.end(), print.legends.begin(), print.legends.end());
  ASSERT_FALSE(print.marks.empty());
  constexpr double kGap = tarnivo::art::kPrintGap;
  for (size_t i = 0; i < texts.size(); ++i) {
    const auto& a = texts[i];
    SCOPED_TRACE(a.text + " at (" + std::to_string(a.x) + ", " + std::to_string(a.y) + ")");
    // Each text must also stay at least kGap inside its own column's edges.
    EXPECT_GE(a.left, a.columnLeft + kGap);
    EXPECT_LE(a.right, a.columnRight - kGap);
    for (const auto& t : print.ticks) EXPECT_GE(Apart(t, a), kGap) << "tick at (" << t.x1 << ", " << t.y1 << ")";
    // Starting j at i + 1 compares each pair of texts once.
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const auto& b = texts[j];
      EXPECT_GE(Apart(a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom), kGap) << "and " << b.text;
    }
  }
}

}  // namespace
