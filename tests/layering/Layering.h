// The layers of the tree and which may include which: every #include of the source tree is read and
// held to them, so that a layer cannot reach past the one beneath it through the top-level include
// directory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarnivo::layering {

struct Breach {
  std::string file;     // relative to the root, with forward slashes
  int line;             // 1-based
  std::string include;  // as written, with its quotes or angle brackets
  std::string rule;

  std::string Describe() const;
};

// The breaches of one file's text; file is its path relative to root. A quoted include is looked up
// beside the file first, then under root, as the compiler looks it up.
std::vector<Breach> CheckFile(const std::filesystem::path& root, const std::string& file, std::string_view text);

struct TreeReport {
  int files = 0;  // how many were read
  std::vector<Breach> breaches;
};

// Every source file under the tree's own directories (build directories are not among them).
TreeReport CheckTree(const std::filesystem::path& root);

}  // namespace tarnivo::layering
