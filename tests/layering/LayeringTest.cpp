// The tree's includes keep the layers, and an include planted against them is caught with its file,
// line and the rule it breaks.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "tests/layering/Layering.h"

namespace tarnivo::layering {
namespace {

TEST(Layering, EveryIncludeOfTheTreeKeepsTheLayers) {
  const TreeReport report = CheckTree(TARNIVO_SOURCE_DIR);
  EXPECT_GT(report.files, 100) << "the tree was not found under " << TARNIVO_SOURCE_DIR;
  for (const Breach& breach : report.breaches) ADD_FAILURE() << breach.Describe();
}

TEST(Layering, ABreachNamesTheFileTheLineAndTheRule) {
  const std::vector<Breach> breaches =
      CheckFile(TARNIVO_SOURCE_DIR, "platform/framework/IGraphics.cpp",
                "// drawing\n#include <vector>\n\n#include \"platform/x11/X11Layer.h\"\n");
  ASSERT_EQ(breaches.size(), 1u);
  EXPECT_EQ(breaches[0].Describe(),
            "platform/framework/IGraphics.cpp:4: #include \"platform/x11/X11Layer.h\": platform/framework depends on "
            "platform/aax and platform/os only; drawing and windows it reaches through IDrawingLayer.h, which "
            "platform/x11 implements");
}

struct Planted {
  const char* file;
  const char* line;
  const char* rule;  // a part of the rule it breaks; null where the include is allowed
};
void PrintTo(const Planted& p, std::ostream* os) {
  *os << p.file << ": " << p.line << (p.rule ? " (refused)" : " (allowed)");
}

class PlantedInclude : public ::testing::TestWithParam<Planted> {};

TEST_P(PlantedInclude, IsCaughtByItsRuleOrAllowed) {
  const Planted& p = GetParam();
  const std::vector<Breach> breaches = CheckFile(TARNIVO_SOURCE_DIR, p.file, p.line);
  if (!p.rule) {
    for (const Breach& breach : breaches) ADD_FAILURE() << breach.Describe();
    return;
  }
  ASSERT_EQ(breaches.size(), 1u);
  EXPECT_NE(breaches[0].rule.find(p.rule), std::string::npos) << breaches[0].Describe();
  EXPECT_EQ(breaches[0].line, 1);
}

constexpr Planted kPlanted[] = {
    // the framework knows only its drawing interface, and nothing above it
    {"platform/framework/IGraphics.cpp", "#include \"platform/x11/X11Layer.h\"", "platform/framework depends"},
    {"platform/framework/IGraphics.cpp", "  #  include \"../x11/X11Layer.h\"", "platform/framework depends"},
    {"platform/framework/IPlugAAX.cpp", "#include \"plugin/TARNIVO.h\"", "platform/framework depends"},
    {"platform/framework/IGraphics.cpp", "#include \"IDrawingLayer.h\"", nullptr},
    {"platform/framework/IGraphics.cpp", "#include <X11/Xlib.h>", "Xlib belongs to platform/x11"},
    {"platform/os/OS.cpp", "#include \"platform/framework/IParam.h\"", "platform/os depends"},
    {"platform/aax/AAX_CCollection.cpp", "#include \"editor/BubbleActions.h\"", "platform/aax depends"},
    {"platform/x11/IGraphicsX11.cpp", "#include \"platform/framework/IGraphics.h\"", nullptr},
    // the standard library only, and the compiler's vector builtins
    {"dsp/CircuitFilters.cpp", "#include \"platform/framework/IParam.h\"", "dsp/ depends"},
    {"dsp/CircuitFilters.cpp", "#include <dlfcn.h>", "dsp/ depends"},
    {"dsp/Lanes.h", "#include <immintrin.h>", nullptr},
    // the plug-in through the framework; only its description uses the host SDK's types
    {"plugin/Factory.cpp", "#include \"platform/os/OS.h\"", "plugin/ depends"},
    {"plugin/TARNIVO.cpp", "#include \"platform/aax/AAX.h\"", "plugin/ depends"},
    {"plugin/TARNIVO.h", "#include \"editor/BubbleActions.h\"", "plugin/ depends"},
    {"plugin/State.cpp", "#include <cairo.h>", "Cairo and FreeType belong to platform/x11"},
    {"plugin/Description.cpp", "#include \"platform/aax/AAX_Host.h\"", nullptr},
    // the editor: the framework and the plug-in's headers, never the window layer
    {"editor/Graphics.cpp", "#include \"platform/x11/X11Layer.h\"", "editor/ depends"},
    {"editor/Layout.cpp", "#include \"plugin/SampleChain.cpp\"", "plugin/'s headers only"},
    {"editor/Layout.cpp", "#include \"plugin/TARNIVO.h\"", nullptr},
    {"editor/Layout.cpp", "#include <gtest/gtest.h>", "GoogleTest belongs to tests/"},
    // the host through the host SDK's interfaces only
    {"host/Instance.cpp", "#include \"platform/framework/IPlugAAX.h\"", "host/ reaches a module only"},
    {"host/Instance.cpp", "#include \"plugin/TARNIVO.h\"", "host/ reaches a module only"},
    {"host/SoundFile.cpp", "#include <sndfile.h>", nullptr},
    // a name that is no file of the tree hides where it leads
    {"platform/framework/IGraphics.cpp", "#include \"X11Layer.h\"", "names none"},
    // tests may reach any layer; comments and includes through a macro are no includes
    {"tests/platform/ProcessorTest.cpp", "#include \"plugin/TARNIVO.h\"", nullptr},
    {"platform/framework/IGraphics.cpp", "// #include \"platform/x11/X11Layer.h\"", nullptr},
    {"platform/x11/CairoDrawing.cpp", "#include FT_FREETYPE_H", nullptr},
};

std::string PlantedName(const ::testing::TestParamInfo<Planted>& info) {
  std::string name = std::to_string(info.index) + "_";
  for (const char* c = info.param.file; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Layering, PlantedInclude, ::testing::ValuesIn(kPlanted), PlantedName);

}  // namespace
}  // namespace tarnivo::layering
