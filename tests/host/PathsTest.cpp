// The path helpers every output and message goes through, on the spellings a user may give: a name
// in the root, a bare name, trailing and doubled slashes.
#include "host/Paths.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnivo::host {
namespace {

TEST(Paths, EverySpellingHasADirectoryAndAName) {
  const struct {
    const char* path;
    const char* directory;
    const char* base;
  } cases[] = {
      {"/x", "/", "x"},  {"x", ".", "x"},       {"/a/b", "/a", "b"}, {"a/b", "a", "b"},
      {"./x", ".", "x"}, {"/a/b/", "/a/b", ""}, {"/x/", "/x", ""},   {"x/", "x", ""},
      {"//", "/", ""},   {"//x", "/", "x"},     {"/", "/", ""},      {"", ".", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DirectoryOf(c.path), c.directory) << "'" << c.path << "'";
    EXPECT_EQ(BaseName(c.path), c.base) << "'" << c.path << "'";
  }
}

}  // namespace
}  // namespace tarnivo::host
