// The data file's reading side against real files: line ends (decided per
// file), the byte-order mark, dropped and ending bytes, the buffer seam and
// the line limit; which file was opened; which paths open at all;
// how typed names find their entries; the directory listing and free space.
// Every fixture is written into a fresh temporary directory.
#include "store/data_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/file_identity.hpp"
#include "support/files.hpp"
#include "support/unprivileged.hpp"

namespace quire::store {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::ScratchDirectory;
using testing::WriteBytes;

// Bytes the reader takes from the file at once; the seam cases sit on it.
constexpr std::size_t Chunk = std::size_t{64} << 10;

DataFileReader OpenOrDie(const fs::path& file) {
  auto reader = DataFileReader::Open(file);
  if (!reader) {
    throw std::runtime_error("cannot open " + file.string());
  }
  return std::move(*reader);
}

struct LinesCase {
  std::string what;
  std::string bytes;
  std::vector<std::string> lines;
};

std::vector<LinesCase> LineCases() {
  const std::string fill(Chunk - 1, 'a');  // puts the next byte last in the first chunk
  return {
      {"CR LF ends a line", "a\r\nb\r\n", {"a", "b"}},
      {"CR alone ends a line", "a\rb\r", {"a", "b"}},
      {"LF alone is text where the file holds a CR", "a\nb\n\r", {"a\nb\n\r"}},
      {"LF ends a line where the file holds no CR", "a\nb\n", {"a", "b"}},
      {"CR right after text LF is text", "a\n\rb\r\n", {"a\n\rb"}},
      {"the CR after that ends the line", "a\n\r\r\n", {"a\n\r"}},
      {"LF after a CR line end belongs to it, the CR after is a line end",
       "x\r\n\ry",
       {"x", "", "y"}},
      {"LF after the line-end LF is text", "x\r\n\n\r", {"x", "\n\r"}},
      {"only the first LF belongs to the line end", "x\r\n\nz", {"x", "\nz"}},
      {"CR CR LF", "x\r\r\n", {"x", ""}},
      {"CR CR", "\r\r", {"", ""}},
      {"CR LF alone", "\r\n", {""}},
      {"NULs dropped", "\0a\0b\0\r\0"s, {"ab"}},
      {"NUL between text LF and CR", "a\n\0\rb\r"s, {"a\n\rb"}},
      {"NUL between CR and LF", "a\r\0\nb"s, {"a", "b"}},
      {"Ctrl-Z mid-line",
       "ab\x1a"
       "cd\r\n",
       {"ab"}},
      {"Ctrl-Z at line start",
       "ab\r\n\x1a"
       "cd\r\n",
       {"ab"}},
      {"Ctrl-Z between CR and LF", "ab\r\x1a\nc", {"ab"}},
      {"no final line end", "abc", {"abc"}},
      {"final CR", "abc\r", {"abc"}},
      {"empty file", "", {}},
      {"only Ctrl-Z", "\x1a", {}},
      {"Ctrl-Z first",
       "\x1a"
       "abc\r\n",
       {}},
      {"only NULs", "\0\0\0"s, {}},
      {"CR LF across the seam", fill + "\r\nb", {fill, "b"}},
      {"CR NUL LF across the seam", fill + "\r\0\nb"s, {fill, "b"}},
      {"text LF, then CR across the seam", fill + "\n\rb\r", {fill + "\n\rb"}},
      {"line end as the last byte of a chunk", fill + "\r", {fill}},
      {"CR first in the second chunk", fill + "a\r\nb", {fill + "a", "b"}},
  };
}

TEST(DataFileReader, LinesAndEnd) {
  const ScratchDirectory dir("quire-store");
  for (const LinesCase& test : LineCases()) {
    SCOPED_TRACE(test.what);
    WriteBytes(dir.At("lines.db"), test.bytes);
    const fs::path file = dir.At("lines.db");
    // Once asking AtEnd before every line, once never: looking ahead must not
    // change what is read.
    for (const bool askAtEnd : {true, false}) {
      SCOPED_TRACE(askAtEnd ? "with AtEnd" : "without AtEnd");
      DataFileReader reader = OpenOrDie(file);
      std::string line;
      for (std::size_t i = 0; i < test.lines.size(); ++i) {
        if (askAtEnd) {
          EXPECT_FALSE(reader.AtEnd()) << "before line " << i;
        }
        ASSERT_TRUE(reader.ReadLine(line)) << "line " << i;
        EXPECT_EQ(line, test.lines[i]) << "line " << i;
      }
      EXPECT_TRUE(reader.AtEnd());
      EXPECT_FALSE(reader.ReadLine(line));
      EXPECT_TRUE(reader.AtEnd());
    }
  }
}

// The line ends are decided per file: line feeds when no carriage return
// stands before the end of the data, else the CR rules for every line. A
// byte-order mark is taken off the front.
TEST(DataFileReader, FormOfTheFile) {
  struct Case {
    std::string what;
    std::string bytes;
    LineEnds lineEnds;
    bool byteOrderMark;
    std::vector<std::string> lines;
  };
  const std::string bom(ByteOrderMark);
  const std::string big(Chunk + 10, 'a');  // the CR after it is in the second chunk
  const std::vector<Case> cases = {
      {"line feeds only", "a\n\n~\n}\n\n", LineEnds::Lf, false, {"a", "", "~", "}", ""}},
      {"CR LF", "a\r\n~\r\n", LineEnds::CrLf, false, {"a", "~"}},
      {"mixed CR LF and LF: the CR rules", "a\r\nb\nc\r\n", LineEnds::CrLf, false, {"a", "b\nc"}},
      {"one lone CR among line feeds", "a\nb\rc\nd\n", LineEnds::CrLf, false, {"a\nb", "c\nd\n"}},
      {"a CR past the first chunk", big + "\nb\r", LineEnds::CrLf, false, {big + "\nb"}},
      {"line feeds only, a CR after the Ctrl-Z", "a\nb\n\x1a\r\n", LineEnds::Lf, false, {"a", "b"}},
      {"NULs among line feeds", "a\0\nb\n"s, LineEnds::Lf, false, {"a", "b"}},
      {"no bytes", "", LineEnds::Lf, false, {}},
      {"a byte-order mark only", bom, LineEnds::Lf, true, {}},
      {"a byte-order mark and CR LF", bom + "a\r\nb\r\n", LineEnds::CrLf, true, {"a", "b"}},
      {"a byte-order mark and line feeds", bom + "a\nb\n", LineEnds::Lf, true, {"a", "b"}},
      {"a byte-order mark and a Ctrl-Z", bom + "\x1a\r\n", LineEnds::Lf, true, {}},
      {"a second mark is text", bom + bom + "a\n", LineEnds::Lf, true, {bom + "a"}},
      {"a mark past the start is text", "a\n" + bom + "b\n", LineEnds::Lf, false, {"a", bom + "b"}},
      {"part of a mark is text",
       "\xEF\xBB"
       "a\r\n",
       LineEnds::CrLf,
       false,
       {"\xEF\xBB"
        "a"}},
  };
  const ScratchDirectory dir("quire-store");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    WriteBytes(dir.At("form.db"), test.bytes);
    DataFileReader reader = OpenOrDie(dir.At("form.db"));
    EXPECT_EQ(reader.Form().lineEnds, test.lineEnds);
    EXPECT_EQ(reader.Form().byteOrderMark, test.byteOrderMark);
    EXPECT_EQ(reader.Form().encoding, Encoding::Cp437);
    std::vector<std::string> lines;
    for (std::string line; reader.ReadLine(line);) {
      lines.push_back(line);
    }
    EXPECT_EQ(lines, test.lines);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.Failed());
  }
}

// Looking for a carriage return reads the whole of a file that has none, a
// chunk at a time, with the caller's safe point before every chunk; the safe
// point may abandon the open.
TEST(DataFileReader, LookingForTheLineEndsReachesASafePointEveryChunk) {
  const ScratchDirectory dir("quire-store");
  struct Case {
    std::string what;
    std::string bytes;
    int safePoints;
  };
  const std::vector<Case> cases = {
      {"three chunks and a byte, no CR", std::string(3 * Chunk + 1, '\n'), 5},
      {"a CR in the second chunk", std::string(Chunk, 'a') + "\r", 2},
      {"a Ctrl-Z in the first chunk", "a\x1a" + std::string(3 * Chunk, 'a'), 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    WriteBytes(dir.At("big.db"), test.bytes);
    int safePoints = 0;
    EXPECT_TRUE(DataFileReader::Open(dir.At("big.db"), [&] { ++safePoints; }));
    EXPECT_EQ(safePoints, test.safePoints);
  }
  WriteBytes(dir.At("big.db"), std::string(3 * Chunk, 'a'));
  struct Abandoned {};
  int calls = 0;
  EXPECT_THROW(DataFileReader::Open(dir.At("big.db"),
                                    [&] {
                                      if (++calls == 2) {
                                        throw Abandoned{};
                                      }
                                    }),
               Abandoned);
}

// Bytes 0 are dropped one by one: a file of nothing else (a huge sparse
// file) holds no line at all, and looking for one reads it whole. That
// reaches the caller's safe point before every chunk, and the safe point
// may abandon the read.
TEST(DataFileReader, AnEndlessLineReachesASafePointEveryChunk) {
  const ScratchDirectory dir("quire-store");
  WriteBytes(dir.At("nul.db"), std::string(4 * Chunk, '\0'));
  int safePoints = 0;
  auto reader = DataFileReader::Open(dir.At("nul.db"), [&] { ++safePoints; });
  ASSERT_TRUE(reader);
  const int whileOpening = safePoints;
  std::string line;
  EXPECT_FALSE(reader->ReadLine(line));
  EXPECT_TRUE(reader->AtEnd());
  EXPECT_GE(safePoints - whileOpening, 4);

  struct Abandoned {};
  int calls = 0;
  auto abandoned = DataFileReader::Open(dir.At("nul.db"), [&] {
    if (++calls == 7) {
      throw Abandoned{};
    }
  });
  ASSERT_TRUE(abandoned);
  EXPECT_THROW((void)abandoned->ReadLine(line), Abandoned);
}

// The opened file is known by its device and inode, whatever name reached it.
TEST(DataFileReader, KnowsWhichFileItOpened) {
  const ScratchDirectory dir("quire-store");
  WriteBytes(dir.At("CARDS.DB"), "a\r\n");
  WriteBytes(dir.At("OTHER.DB"), "a\r\n");
  fs::create_symlink("CARDS.DB", dir.At("link.db"));
  fs::create_hard_link(dir.At("CARDS.DB"), dir.At("hard.db"));
  fs::create_directories(dir.At("sub"));
  const FileIdentity cards = OpenOrDie(dir.At("CARDS.DB")).Identity();
  EXPECT_EQ(IdentityOf(dir.At("CARDS.DB")), cards);
  EXPECT_EQ(IdentityOf(dir.At("link.db")), cards);
  EXPECT_EQ(IdentityOf(dir.At("hard.db")), cards);
  EXPECT_EQ(IdentityOf(dir.At("sub/../CARDS.DB")), cards);
  EXPECT_EQ(OpenOrDie(dir.At("link.db")).Identity(), cards);
  EXPECT_NE(IdentityOf(dir.At("OTHER.DB")), cards);
  EXPECT_EQ(IdentityOf(dir.At("missing.db")), std::nullopt);
}

TEST(DataFileReader, LineLimit) {
  struct Case {
    std::string what;
    std::string bytes;
    std::size_t limit;
    std::vector<std::string> lines;  // read before the end or the failure
    bool fails;
  };
  const std::vector<Case> cases = {
      {"lines at the limit", "abc\r\nd", 3, {"abc", "d"}, false},
      {"one byte over", "abcd\r", 3, {}, true},
      {"over on the second line", "ab\rabcd", 3, {"ab"}, true},
      {"a text LF counts", "ab\n\r", 3, {}, true},
      {"a text CR counts", "ab\n\r\r", 4, {"ab\n\r"}, false},
      {"NULs do not count", "a\0b\0c\0\r"s, 3, {"abc"}, false},
      {"the line end does not count", "abc\r\n", 3, {"abc"}, false},
      {"long run without a line end", std::string(3 * Chunk, 'x'), 1000, {}, true},
  };
  const ScratchDirectory dir("quire-store");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    WriteBytes(dir.At("limit.db"), test.bytes);
    DataFileReader reader = OpenOrDie(dir.At("limit.db"));
    std::string line;
    for (const std::string& expected : test.lines) {
      ASSERT_TRUE(reader.ReadLine(line, test.limit));
      EXPECT_EQ(line, expected);
    }
    EXPECT_FALSE(reader.ReadLine(line, test.limit));
    EXPECT_TRUE(line.empty());
    // A refused line is not the end of the file, and reading stays stopped.
    EXPECT_EQ(reader.AtEnd(), !test.fails);
    EXPECT_FALSE(reader.ReadLine(line, test.limit));
  }
}

TEST(DataFileReader, KeepsItsPlaceWhenMoved) {
  const ScratchDirectory dir("quire-store");
  WriteBytes(dir.At("moved.db"), "one\r\ntwo\r\nthree\r\n");
  const fs::path file = dir.At("moved.db");
  DataFileReader first = OpenOrDie(file);
  std::string line;
  ASSERT_TRUE(first.ReadLine(line));
  DataFileReader second(std::move(first));
  ASSERT_TRUE(second.ReadLine(line));
  EXPECT_EQ(line, "two");
  DataFileReader third = OpenOrDie(file);
  third = std::move(second);
  ASSERT_TRUE(third.ReadLine(line));
  EXPECT_EQ(line, "three");
  EXPECT_TRUE(third.AtEnd());
}

TEST(DataFileReader, OpensRegularFilesOnly) {
  const ScratchDirectory dir("quire-store");
  WriteBytes(dir.At("cards.db"), "x\r\n");
  const fs::path regular = dir.At("cards.db");
  fs::create_symlink(regular, dir.path() / "link.db");
  fs::create_symlink(dir.path() / "gone.db", dir.path() / "dangling.db");
  fs::create_directories(dir.At("folder.db"));
  ASSERT_EQ(mkfifo((dir.path() / "pipe.db").c_str(), 0600), 0);
  fs::create_symlink(dir.path() / "loop.db", dir.path() / "loop.db");
  fs::create_symlink(dir.path() / "ping.db", dir.path() / "pong.db");
  fs::create_symlink(dir.path() / "pong.db", dir.path() / "ping.db");
  // A path longer than a name may be, made of names that are not.
  fs::path deep = dir.path();
  for (int i = 0; i < 3; ++i) {
    deep /= std::string(100, static_cast<char>('a' + i));
  }
  fs::create_directories(deep);
  deep /= "deep.db";
  std::ofstream(deep, std::ios::binary) << "x\r\n";

  struct Case {
    fs::path path;
    bool opens;
  };
  const std::vector<Case> cases = {
      {regular, true},
      {dir.path() / "link.db", true},
      {dir.path() / "dangling.db", false},
      {dir.path() / "loop.db", false},
      {dir.path() / "ping.db", false},
      {dir.path() / "folder.db", false},
      {dir.path() / "pipe.db", false},  // with no writer, a blocking open would hang
      {"/dev/null", false},
      {"/dev/zero", false},
      {dir.path() / "missing.db", false},
      {dir.path() / (std::string(300, 'n') + ".db"), false},  // longer than a name may be
      {deep, true},
  };
  ASSERT_GT(deep.string().size(), 255U);
  for (const Case& test : cases) {
    EXPECT_EQ(DataFileReader::Open(test.path).has_value(), test.opens) << test.path;
  }
}

TEST(DataFileReader, UnreadableFileDoesNotOpen) {
  // Root reads anything: the check runs as an ordinary user.
  const testing::UnprivilegedRun run = testing::RunUnprivileged([] {
    const ScratchDirectory dir("quire-store");
    WriteBytes(dir.At("locked.db"), "x\r\n");
    fs::permissions(dir.At("locked.db"), fs::perms::none);
    fs::create_directories(dir.At("shut"));
    WriteBytes(dir.At("shut/inside.db"), "x\r\n");
    fs::permissions(dir.At("shut"), fs::perms::none);
    std::string report;
    for (const char* name : {"locked.db", "shut/inside.db"}) {
      if (DataFileReader::Open(dir.At(name)).has_value()) {
        report += std::string(name) + " opened; ";
      }
    }
    fs::permissions(dir.At("shut"), fs::perms::owner_all);
    return report;
  });
  if (!run.ran) {
    GTEST_SKIP() << run.report;
  }
  EXPECT_EQ(run.report, "");
}

class DataFileResolve : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"ADDR.DB", "phone.db", "Mixed.Db", "Cards/x.DB", "my cards/a.db", "dup.db", "DUP.db",
          "Dup.db", "my cards.db", "ab.db", "a b.db", "it's \"q\".db", "-dash.db",
          "M\xC3\xBCller.db", "FRIENDS", "notes."}) {
      fs::create_directories(dir.At(fs::path(name).parent_path()));
      WriteBytes(dir.At(name), "");
    }
  }
  ScratchDirectory dir{"quire-store"};
};

TEST_F(DataFileResolve, FindsEntriesWhateverTheCase) {
  const fs::path& base = dir.path();
  const std::string own = base.filename().string();
  struct Case {
    std::string typed;
    fs::path expected;
  };
  const std::vector<Case> cases = {
      {"ADDR    .DB ", base / "ADDR.DB"},
      {"addr.db", base / "ADDR.DB"},
      {"PHONE.DB ", base / "phone.db"},
      {"phone.DB ", base / "phone.db"},
      {"mixed.db", base / "Mixed.Db"},
      {"cards/X.db", base / "Cards/x.DB"},
      {"CARDS\\x  .db", base / "Cards/x.DB"},
      {"My Cards/A.DB", base / "my cards/a.db"},  // blanks count outside the last part
      {"missing.db", base / "missing.db"},
      {"Missing/ADDR.db", base / "Missing/ADDR.db"},  // kept as typed past a missing part
      {"../" + own + "/addr.db", base / ".." / own / "ADDR.DB"},
      {base.string() + "/addr.db", base / "ADDR.DB"},
      {"Dup.db", base / "Dup.db"},  // an exact match wins
      {"dUP.DB", base / "DUP.db"},  // else the first in name order
      // A name of the file's own with blanks in it is found when nothing
      // matches without them; the 8.3 reading comes first.
      {"MY CARDS.DB", base / "my cards.db"},
      {" my cards.db  ", base / "my cards.db"},
      {"my  cards.db", base / "mycards.db"},
      {"A B.DB", base / "ab.db"},
      {"IT'S \"Q\".DB", base / "it's \"q\".db"},
      {"-DASH.DB", base / "-dash.db"},
      {"M\xC3\xBCLLER.DB", base / "M\xC3\xBCller.db"},
      {"m\xC3\xBCller.db", base / "M\xC3\xBCller.db"},
      {"M\xC3\x9CLLER.DB", base / "M\xC3\x9CLLER.DB"},  // only a to z have a case
      // A full stop with nothing after it: no extension, as in 8.3 names,
      // unless only the name with its full stop is there.
      {"friends.", base / "FRIENDS"},
      {"FRIENDS .   ", base / "FRIENDS"},
      {"cards./x.db", base / "Cards/x.DB"},
      {"./friends.", base / "." / "FRIENDS"},
      {"NEW.", base / "NEW"},
      {"notes.", base / "notes."},
      {"...", base / "..."},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(ResolveDataFileName(base, test.typed), test.expected) << test.typed;
  }
}

TEST(DataFileResolveUnreadable, UnreadableDirectoryKeepsTheName) {
  // Root lists any directory: the look-up is an ordinary user's.
  const testing::UnprivilegedRun run = testing::RunUnprivileged([] {
    const ScratchDirectory dir("quire-store");
    fs::create_directories(dir.At("Locked"));
    const fs::path locked = dir.At("Locked");
    WriteBytes(dir.At("Locked/a.db"), "");
    fs::permissions(locked, fs::perms::owner_exec);  // searchable, not listable
    const fs::path found = ResolveDataFileName(dir.path(), "locked/A.DB");
    fs::permissions(locked, fs::perms::owner_all);
    return found == dir.path() / "Locked/A.DB" ? std::string() : "resolved to " + found.string();
  });
  if (!run.ran) {
    GTEST_SKIP() << run.report;
  }
  EXPECT_EQ(run.report, "");
}

TEST(DataFileListEntries, MatchingFilesAndDirectoriesInNameOrder) {
  const ScratchDirectory dir("quire-store");
  for (const char* name : {"y.db", "x.DB", "X.db", "B.Db", "notes.txt", "noext", "db",
                           "archive.db.txt", ".hidden.db"}) {
    WriteBytes(dir.At(name), "");
  }
  fs::create_directories(dir.At("sub.db"));
  fs::create_directories(dir.At("plain"));
  fs::create_symlink(dir.path() / "y.db", dir.path() / "link.db");
  fs::create_symlink(dir.path() / "sub.db", dir.path() / "dirlink.db");
  fs::create_symlink(dir.path() / "gone", dir.path() / "broken.db");
  ASSERT_EQ(mkfifo((dir.path() / "pipe.db").c_str(), 0600), 0);

  const std::vector<ListingEntry> expected = {
      {"B.Db", false}, {"dirlink.db", true}, {"link.db", false}, {"sub.db", true},
      {"X.db", false}, {"x.DB", false},      {"y.db", false},
  };
  EXPECT_EQ(ListEntries(dir.path(), "DB"), expected);
  EXPECT_EQ(ListEntries(dir.path(), ".db"), expected);
  EXPECT_EQ(ListEntries(dir.path() / "missing", "DB"), std::nullopt);
  EXPECT_EQ(ListEntries(dir.path() / "y.db", "DB"), std::nullopt);
}

TEST(DataFileFreeBytes, KnownForAnExistingDirectoryOnly) {
  const ScratchDirectory dir("quire-store");
  EXPECT_TRUE(FreeBytes(dir.path()).has_value());
  EXPECT_EQ(FreeBytes(dir.path() / "missing"), std::nullopt);
}

}  // namespace
}  // namespace quire::store
