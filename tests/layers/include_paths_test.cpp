// Every include names its file from a layer's root ("store/loader.hpp"),
// never by climbing out of the includer's folder. A quoted include is looked
// up beside the including file first, so "../ui/geometry.hpp" in a store
// file would reach a layer above it without the build noticing; this test is
// the wall for that path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/files.hpp"

namespace quire {
namespace {

namespace fs = std::filesystem;

// "file:line: text" for each include in the tree under `folder` whose path
// climbs with "..".
std::vector<std::string> ClimbingIncludes(const fs::path& folder) {
  static const std::regex climbing(R"(^\s*#\s*include\s*["<][^">]*\.\./)");
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const auto extension = entry.path().extension();
    if (!entry.is_regular_file() ||
        (extension != ".cpp" && extension != ".hpp" && extension != ".in" && extension != ".h")) {
      continue;
    }
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (std::regex_search(line, climbing)) {
        found.push_back(entry.path().string() + ":" + std::to_string(number) + ": " + line);
      }
    }
  }
  return found;
}

TEST(IncludePaths, NoIncludeClimbsOutOfItsFolder) {
  for (const char* folder : {"src", "tests", "fuzz", "bench"}) {
    const fs::path root = fs::path(QUIRE_SOURCE_DIR) / folder;
    ASSERT_TRUE(fs::is_directory(root)) << root;
    EXPECT_EQ(ClimbingIncludes(root), std::vector<std::string>{}) << folder;
  }
}

TEST(IncludePaths, TheCheckSeesAClimbingInclude) {
  const testing::ScratchDirectory scratch;
  fs::create_directories(scratch.At("store"));
  testing::WriteBytes(scratch.At("store/x.cpp"),
                      "#include \"store/x.hpp\"\n"
                      "  #include \"../ui/geometry.hpp\"\n"
                      "// #include \"../not/code.hpp\" is prose\n");
  const auto found = ClimbingIncludes(scratch.path());
  ASSERT_EQ(found.size(), 1U);
  EXPECT_NE(found[0].find("x.cpp:2:"), std::string::npos) << found[0];
}

}  // namespace
}  // namespace quire
