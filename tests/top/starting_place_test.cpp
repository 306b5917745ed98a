// `quire FILE` and `quire DIRECTORY` before the terminal is touched: what is
// refused with the system's reason (names escaped), and where a run that may
// start starts.
#include "top/starting_place.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.hpp"

namespace quire::top {
namespace {

namespace fs = std::filesystem;

// Puts the test's own current directory back when it goes.
struct CurrentDirectoryKept {
  CurrentDirectoryKept() = default;
  CurrentDirectoryKept(const CurrentDirectoryKept&) = delete;
  CurrentDirectoryKept& operator=(const CurrentDirectoryKept&) = delete;
  CurrentDirectoryKept(CurrentDirectoryKept&&) = delete;
  CurrentDirectoryKept& operator=(CurrentDirectoryKept&&) = delete;
  ~CurrentDirectoryKept() { fs::current_path(before); }

  fs::path before = fs::current_path();
};

// Each case changes the directory: the test's own is put back after it.
class StartingPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(scratch_.At("cards"));
    testing::WriteBytes(scratch_.At("cards/Addr.db"), "Smith\r\n~\r\n}\r\n");
    fs::current_path(scratch_.path());
  }

  [[nodiscard]] fs::path Cards() const { return fs::canonical(scratch_.At("cards")); }

  testing::ScratchDirectory scratch_;
  CurrentDirectoryKept kept_;  // gone first: the directory is left before it is removed
};

// Two spellings of the same file: a plain relative path, and one that goes into cards, back out
// through "..", and in again; both must end up in the canonical cards directory with the file's
// exact name.
TEST_F(StartingPlaceTest, AFileIsLoadedByItsExactNameFromItsOwnDirectory) {
  for (const std::string name : {"cards/Addr.db", "./cards/../cards/Addr.db"}) {
    // The previous iteration's successful call left the process inside cards, so each name has to
    // be resolved from the scratch directory again.
    fs::current_path(scratch_.path());
    const StartingPlace place = EnterStartingPlace(name);
    EXPECT_EQ(place.failure, "") << name;
    EXPECT_EQ(fs::current_path(), Cards()) << name;
    EXPECT_EQ(place.file, Cards() / "Addr.db") << name;
  }
}

TEST_F(StartingPlaceTest, AFileInTheCurrentDirectoryStaysThere) {
  fs::current_path(Cards());
  // A bare name with no directory part: the current directory is already the file's own, so it
  // stays, yet the file is still reported as an absolute path.
  const StartingPlace place = EnterStartingPlace("Addr.db");
  EXPECT_EQ(place.failure, "");
  EXPECT_EQ(fs::current_path(), Cards());
  EXPECT_EQ(place.file, Cards() / "Addr.db");
}

TEST_F(StartingPlaceTest, ADirectoryIsEnteredAndNoFileIsNamed) {
  // A directory operand is entered, and no file is named, so the caller has nothing to load.
  const StartingPlace place = EnterStartingPlace("cards");
  EXPECT_EQ(place.failure, "");
  EXPECT_EQ(place.file, std::nullopt);
  EXPECT_EQ(fs::current_path(), Cards());
}

TEST_F(StartingPlaceTest, NamesThatCannotBeUsedAreRefusedWhereTheyAre) {
  // The link's target is relative and never created, so the link dangles; the FIFO is made in the
  // scratch directory, which SetUp made current.
  fs::create_symlink("nowhere.db", "dangling.db");
  ASSERT_EQ(::mkfifo("pipe.db", 0600), 0);
  struct Case {
    std::string name;
    std::string failure;
  };
  // Failures carry the system's reason after the name, except for things that exist but are
  // neither regular files nor directories. Bytes that cannot be shown as they are come out as a
  // backslash, an x and two uppercase hex digits. The last literal is split because a C++ hex
  // escape takes every hex digit after it, so "\x9b31m" would be read as one escape.
  const std::vector<Case> cases = {
      {"nosuch.db", "nosuch.db: No such file or directory"},
      {"dangling.db", "dangling.db: No such file or directory"},
      {"pipe.db", "pipe.db: not a regular file or directory"},
      {"/dev/null", "/dev/null: not a regular file or directory"},
      {"cards/Addr.db/", "cards/Addr.db/: Not a directory"},
      {"nosuch/Addr.db", "nosuch/Addr.db: No such file or directory"},
      {"bad\x1b]0;title\x07.db", "bad\\x1B]0;title\\x07.db: No such file or directory"},
      {"bad\xff\xc3.db", "bad\\xFF\\xC3.db: No such file or directory"},
      {"bad\xc2\x9b"
       "31m.db",
       "bad\\xC2\\x9B31m.db: No such file or directory"},
  };
  // Taken once: no refused name may move the process, so every case must leave the directory where
  // this records it.
  const fs::path here = fs::current_path();
  for (const Case& c : cases) {
    const StartingPlace place = EnterStartingPlace(c.name);
    EXPECT_EQ(place.failure, c.failure);
    EXPECT_EQ(place.file, std::nullopt) << c.failure;
    EXPECT_EQ(fs::current_path(), here) << c.failure;
  }
}

// Escaping shapes only the message; an existing name with a newline and a non-UTF-8 byte still
// opens, and the returned path keeps the raw bytes.
TEST_F(StartingPlaceTest, AControlCharacterInAnExistingNameStillOpens) {
  const std::string name = "cards/new\nline\xff.db";
  // Relative to the scratch directory, which is current, so the file lands in cards.
  testing::WriteBytes(name, "Smith\r\n~\r\n}\r\n");
  const StartingPlace place = EnterStartingPlace(name);
  EXPECT_EQ(place.failure, "");
  EXPECT_EQ(place.file, Cards() / "new\nline\xff.db");
}

}  // namespace
}  // namespace quire::top
