/*
 * Holds every #include of the source tree to a fixed table of layers and a table of libraries.
 * CheckTree gathers the source files under the tree's own directories in sorted order, reads each
 * one and hands its text to CheckFile. CheckFile splits the text into lines, parses each include
 * directive and judges it. A quoted include is resolved to a file of the tree, then checked
 * against the prefixes the including file's layer may reach. An angle-bracket include is matched
 * against the library owners, and under dsp/ it must also be a standard or compiler header. Each
 * refusal becomes a Breach carrying the file, the line, the include as written and the rule's
 * text.
 */
#include "tests/layering/Layering.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace tarnivo::layering {
namespace {

namespace fs = std::filesystem;

// One prefix a layer may include. With headersOnly set, only targets ending in .h or .hpp match,
// which is how editor/ reaches plugin/'s headers but not its sources.
struct Reach {
  std::string_view prefix;
  bool headersOnly = false;
};

// A layer is the files under its prefix; the longest prefix that matches a file decides its layer.
// Files in no layer (the tests, benchmarks and fuzz targets) may include any file of the tree.
struct Layer {
  // Compared against paths relative to the root with forward slashes. It is a plain string prefix,
  // so "plugin/Description." covers both Description.h and Description.cpp.
  std::string_view prefix;
  // Must list the layer's own prefix, or its files could not include one another. An empty list,
  // as for platform/, refuses every quoted include from a file that falls in no deeper platform
  // layer.
  std::vector<Reach> mayInclude;
  // Copied verbatim into each Breach; the tests search it for substrings, so rewording a rule can
  // break them.
  std::string_view rule;
};

// Built once on first call. Order does not matter here, because LayerOf picks the longest matching
// prefix.
const std::vector<Layer>& Layers() {
  static const std::vector<Layer> layers = {
      {"dsp/", {{"dsp/"}}, "dsp/ depends on nothing but the standard library"},
      {"plugin/",
       {{"plugin/"}, {"dsp/"}, {"platform/framework/"}},
       "plugin/ depends on dsp/ and platform/framework only (only its description may use platform/aax)"},
      {"plugin/Description.",
       {{"plugin/"}, {"dsp/"}, {"platform/framework/"}, {"platform/aax/"}},
       "the plug-in's description depends on dsp/, platform/framework and platform/aax only"},
      {"editor/",
       {{"editor/"}, {"dsp/"}, {"platform/framework/"}, {"plugin/", true}},
       "editor/ depends on dsp/, platform/framework and plugin/'s headers only"},
      {"platform/framework/",
       {{"platform/framework/"}, {"platform/aax/"}, {"platform/os/"}},
       "platform/framework depends on platform/aax and platform/os only; drawing and windows it reaches "
       "through IDrawingLayer.h, which platform/x11 implements"},
      {"platform/x11/",
       {{"platform/x11/"}, {"platform/framework/"}, {"platform/os/"}},
       "platform/x11 depends on platform/framework (and the embedded resources of platform/os) only"},
      {"platform/aax/", {{"platform/aax/"}, {"platform/os/"}}, "platform/aax depends on platform/os only"},
      {"platform/os/", {{"platform/os/"}}, "platform/os depends on nothing else of the tree"},
      {"platform/", {}, "platform/ holds its four layers only"},
      {"host/",
       {{"host/"}, {"platform/aax/"}},
       "host/ reaches a module only through the host SDK's interfaces (platform/aax), never through "
       "plug-in or framework code"},
      {"resources/", {{"resources/"}}, "resources/ stands alone"},
      {"tools/", {{"tools/"}}, "tools/ stand alone"},
  };
  return layers;
}

// Libraries that belong to some layers only; every other angle-bracket include is the system's.
struct Library {
  std::vector<std::string_view> headers;  // prefixes of the names as included
  std::vector<std::string_view> users;    // prefixes of the files that may include them
  std::string_view rule;
};

// Order matters here: AngleRule stops at the first library whose header prefixes match the
// included name.
const std::vector<Library>& Libraries() {
  static const std::vector<Library> libraries = {
      {{"cairo", "ft2build.h", "freetype/"},
       {"platform/x11/", "tools/", "tests/", "bench/"},
       "Cairo and FreeType belong to platform/x11 (and the artwork tools and the tests)"},
      {{"X11/"},
       {"platform/x11/", "host/", "tests/", "bench/"},
       "Xlib belongs to platform/x11 (and the host's view window and the tests)"},
      {{"sndfile"}, {"host/", "tests/", "bench/"}, "sound files belong to host/ (and the tests)"},
      {{"CLI/"}, {"host/"}, "the command line belongs to host/"},
      {{"gtest/", "gmock/"}, {"tests/"}, "GoogleTest belongs to tests/"},
      {{"benchmark/"}, {"bench/"}, "Google Benchmark belongs to bench/"},
  };
  return libraries;
}

// substr clamps to the string's length, so a string shorter than the prefix simply compares
// unequal.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Returns the most specific layer, or null for files in none. For example,
// "plugin/Description.cpp" matches both "plugin/" (7 characters) and "plugin/Description." (19),
// and the longer one wins. "tests/x.cpp" matches nothing and gets null.
const Layer* LayerOf(std::string_view file) {
  const Layer* found = nullptr;
  for (const Layer& layer : Layers()) {
    if (StartsWith(file, layer.prefix) && (!found || layer.prefix.size() > found->prefix.size())) found = &layer;
  }
  return found;
}

// Decides headersOnly reaches; an .inc file does not count as a header.
bool IsHeader(std::string_view path) { return EndsWith(path, ".h") || EndsWith(path, ".hpp"); }

// The C++ standard library names its headers without an extension; the compiler's vector builtins
// and processor queries are the only others a plain DSP unit may want.
bool IsStandardOrCompiler(std::string_view name) {
  // "vector" has neither a slash nor a dot, so it passes. "dlfcn.h" fails on its dot.
  // "immintrin.h" passes on the suffix check below.
  if (name.find('/') == std::string_view::npos && name.find('.') == std::string_view::npos) return true;
  return EndsWith(name, "intrin.h") || name == "cpuid.h";
}

// The file a quoted include names, relative to root: beside the including file first, then under
// the root, as the top-level include directory makes the compiler look. Empty when neither exists
// or the name leaves the tree.
std::string Resolve(const fs::path& root, const std::string& file, const std::string& name) {
  // Normalising folds dot segments. For example, "../x11/X11Layer.h" included from
  // platform/framework/IGraphics.cpp becomes platform/x11/X11Layer.h, so it is judged as that
  // file.
  const fs::path candidates[] = {(fs::path(file).parent_path() / name).lexically_normal(),
                                 fs::path(name).lexically_normal()};
  for (const fs::path& candidate : candidates) {
    const std::string relative = candidate.generic_string();
    // A candidate that climbs above the root or is absolute is never accepted. Such a name
    // resolves to empty and is reported as naming no file of the tree.
    if (StartsWith(relative, "../") || candidate.is_absolute()) continue;
    // The error_code overload makes an unreadable path count as missing instead of throwing.
    std::error_code error;
    if (fs::is_regular_file(root / candidate, error)) return relative;
  }
  return {};
}

// The quote or bracket and the name of an #include line; false for other lines and for includes
// through a macro.
bool ParseInclude(std::string_view line, char& open, std::string& name) {
  // Only spaces and tabs are skipped, so "  #  include" is still recognised.
  auto skipBlanks = [&line] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skipBlanks();
  if (!StartsWith(line, "#")) return false;
  line.remove_prefix(1);
  skipBlanks();
  if (!StartsWith(line, "include")) return false;
  // 7 is the length of "include".
  line.remove_prefix(7);
  skipBlanks();
  // An include through a macro, such as FT_FREETYPE_H, starts with neither delimiter and is not
  // treated as an include.
  if (line.empty() || (line.front() != '"' && line.front() != '<')) return false;
  open = line.front();
  // The search starts at 1, past the opening delimiter, because a quoted name opens and closes
  // with the same character.
  const size_t close = line.find(open == '"' ? '"' : '>', 1);
  if (close == std::string_view::npos) return false;
  name = std::string(line.substr(1, close - 1));
  return true;
}

// An empty result means allowed; otherwise it is the rule broken. An unresolved target is refused
// even for files in no layer. A resolved target from a file in no layer is always allowed.
std::string QuotedRule(const Layer* layer, const std::string& target, const std::string& name) {
  if (target.empty()) return "an include of the tree must name one of its files; \"" + name + "\" names none";
  if (!layer) return {};
  for (const Reach& reach : layer->mayInclude) {
    // For example, editor/Layout.cpp including plugin/SampleChain.cpp matches the plugin/ prefix
    // but not headersOnly. No other reach matches, so editor/'s rule is returned.
    if (StartsWith(target, reach.prefix) && (!reach.headersOnly || IsHeader(target))) return {};
  }
  return std::string(layer->rule);
}

std::string AngleRule(const Layer* layer, const std::string& file, const std::string& name) {
  for (const Library& library : Libraries()) {
    const bool isLibrary = std::any_of(library.headers.begin(), library.headers.end(),
                                       [&name](std::string_view header) { return StartsWith(name, header); });
    if (!isLibrary) continue;
    const bool mayUse = std::any_of(library.users.begin(), library.users.end(),
                                    [&file](std::string_view user) { return StartsWith(file, user); });
    // The first library that owns the name decides alone. For instance, <cairo.h> in dsp/ gets the
    // Cairo rule and never reaches the dsp/ check below.
    return mayUse ? std::string() : std::string(library.rule);
  }
  // Only the dsp/ layer restricts system headers; in every other layer an unowned angle include
  // passes.
  if (layer && layer->prefix == "dsp/" && !IsStandardOrCompiler(name)) return std::string(layer->rule);
  return {};
}

}  // namespace

std::string Breach::Describe() const {
  return file + ":" + std::to_string(line) + ": #include " + include + ": " + rule;
}

// The layer is looked up once per file; lines are counted from 1.
std::vector<Breach> CheckFile(const fs::path& root, const std::string& file, std::string_view text) {
  std::vector<Breach> breaches;
  const Layer* layer = LayerOf(file);
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    // On a last line without a newline, end is npos: substr takes the rest and all the text is
    // consumed. A trailing newline ends the loop without counting an extra empty line.
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    char open = 0;
    std::string name;
    if (!ParseInclude(line, open, name)) continue;
    const std::string rule =
        open == '"' ? QuotedRule(layer, Resolve(root, file, name), name) : AngleRule(layer, file, name);
    if (rule.empty()) continue;
    // Rebuilt from the delimiter and the name, so whitespace inside the original directive is not
    // kept.
    const std::string written = open == '"' ? "\"" + name + "\"" : "<" + name + ">";
    breaches.push_back({file, lineNumber, written, rule});
  }
  return breaches;
}

TreeReport CheckTree(const fs::path& root) {
  static constexpr std::string_view kSourceDirs[] = {"dsp",       "plugin", "editor", "platform", "host",
                                                     "resources", "tools",  "tests",  "bench",    "fuzz"};
  static constexpr std::string_view kSourceSuffixes[] = {".h", ".hpp", ".c", ".cc", ".cpp", ".inc"};
  std::vector<std::string> files;
  for (std::string_view dir : kSourceDirs) {
    // A directory absent from this tree is skipped rather than reported.
    if (!fs::is_directory(root / dir)) continue;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / dir)) {
      if (!entry.is_regular_file()) continue;
      // Relative, forward-slashed paths are what the layer and library prefixes are written
      // against.
      const std::string path = entry.path().lexically_relative(root).generic_string();
      if (std::any_of(std::begin(kSourceSuffixes), std::end(kSourceSuffixes),
                      [&path](std::string_view suffix) { return EndsWith(path, suffix); }))
        files.push_back(path);
    }
  }
  // Sorting makes the order of the files, and so of the breaches, the same on every run.
  std::sort(files.begin(), files.end());

  TreeReport report;
  for (const std::string& file : files) {
    std::ifstream in(root / file, std::ios::binary);
    if (!in) {
      report.breaches.push_back({file, 0, "", "the file cannot be read"});
      continue;
    }
    std::ostringstream text;
    text << in.rdbuf();
    ++report.files;
    std::vector<Breach> found = CheckFile(root, file, text.str());
    report.breaches.insert(report.breaches.end(), found.begin(), found.end());
  }
  return report;
}

}  // namespace tarnivo::layering
