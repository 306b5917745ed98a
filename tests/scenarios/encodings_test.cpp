// A data file's character set, decided at load for the whole file, and what
// follows from it: how its text shows, what a search question takes, and
// that a search gives the same hits whichever way the file is stored.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/file_form.hpp"
#include "support/scenario.hpp"

namespace quire {
namespace {

using store::Encoding;
using testing::Enter;
using testing::Esc;
using testing::F;
using testing::Scenario;

TEST(Encodings, DecidedForTheWholeFileAtLoad) {
  struct Case {
    const char* what;
    std::string bytes;
    Encoding encoding;
    bool byteOrderMark;
    std::string row3;  // as UTF-8
  };
  const std::vector<Case> cases = {
      {"UTF-8 with line feeds", "M\u00FCller \u65E5\u672C\n~\n}\n", Encoding::Utf8, false,
       "M\u00FCller \u65E5\u672C"},
      {"code page 437 with CR LF", "M\x81ller\r\n~\r\n}\r\n\r\n", Encoding::Cp437, false,
       "M\u00FCller"},
      {"ASCII throughout stays code page 437", "Miller\n~\n}\n", Encoding::Cp437, false, "Miller"},
      {"invalid UTF-8 after valid: code page 437, never in part",
       "M\u00FCller\r\n~\r\nab\xff\r\n~\r\n}\r\n\r\n", Encoding::Cp437, false, "M\u251C\u255Dller"},
      {"a byte-order mark makes ASCII UTF-8, and is no text", "\xEF\xBB\xBFMiller\n~\n}\n",
       Encoding::Utf8, true, "Miller"},
      {"a byte-order mark before what is not UTF-8 is text again",
       "\xEF\xBB\xBFM\x81ller\r\n~\r\n}\r\n\r\n", Encoding::Cp437, false,
       "\u2229\u2557\u2510M\u00FCller"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.file("ADDR.DB", c.bytes);
    s.host.key(Enter);
    s.run();
    ASSERT_NE(s.program, nullptr);
    EXPECT_EQ(s.program->store.form.encoding, c.encoding);
    EXPECT_EQ(s.program->store.form.byteOrderMark, c.byteOrderMark);
    const std::string row = testing::rowUtf8(s.program->console.grid(), 3);
    EXPECT_EQ(row.substr(0, c.row3.size()), c.row3);
  }
}

// The search question takes the answer in the file's charset and matches it
// byte for byte, folding a-z only: the same hits in either form of a file.
TEST(Encodings, ASearchFindsTheSameInEitherForm) {
  struct Form {
    const char* what;
    std::string bytes;
  };
  const std::vector<Form> forms = {
      {"code page 437", "M\x81ller\r\n~\r\nSCHULZ\r\n~\r\nm\x9Aller\r\n~\r\n}\r\n\r\n"},
      {"UTF-8", "M\u00FCller\n~\nSCHULZ\n~\nm\u00DCller\n~\n}\n"},
  };
  struct Search {
    const char* answer;  // UTF-8, as typed
    int hits;
  };
  const std::vector<Search> searches = {
      {"m\u00FCller", 1},  // ü and Ü do not fold: only a-z do
      {"M\u00DCLLER", 1},
      {"ller", 2},
      {"schulz", 1},
  };
  for (const Form& form : forms) {
    for (const Search& search : searches) {
      SCOPED_TRACE(std::string(form.what) + ": " + search.answer);
      Scenario s;
      s.file("ADDR.DB", form.bytes);
      s.host.key(Enter).key(Esc).key(F(3)).typeUtf8(search.answer).key(Enter);
      s.host.check([&] { EXPECT_EQ(s.program->store.hitCount, search.hits); });
      s.expectLeftovers();
      s.run();
    }
  }
}

// A character the file cannot hold is refused with the bell, as one past the
// answer's limit is; a UTF-8 file takes it. (The search text is kept in
// capitals: a-z fold, nothing else does.)
TEST(Encodings, ACharacterTheFileCannotHoldIsRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    int bells;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"code page 437", "a\r\n~\r\n}\r\n\r\n", 1, "AB"},
      {"UTF-8", "\u00FC\n~\n}\n", 0, "A\u65E5B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.file("ADDR.DB", c.bytes);
    s.host.key(Enter).key(Esc).key(F(3)).typeUtf8("a\u65E5b");
    std::optional<int> bellsBefore;
    s.host.check([&] { bellsBefore = s.host.bells(); });
    s.host.key(Enter).check([&] {
      EXPECT_EQ(s.program->search.searchText.find(c.answer), 0U) << s.program->search.searchText;
    });
    s.expectLeftovers();
    s.run();
    ASSERT_TRUE(bellsBefore.has_value());
    EXPECT_EQ(*bellsBefore, c.bells);
  }
}

// The status line shows the data file's name as its characters, a name from
// the command line too; control characters in it as glyphs, so that the
// frame stays whole.
TEST(Encodings, TheStatusLineShowsTheNameAsItsCharacters) {
  struct Case {
    const char* what;
    std::string file;  // its name on disk
    std::string row1;  // the status line's start, as UTF-8
  };
  // The name in at least 12 columns, then the label's own nine blanks.
  const auto row = [](const std::string& name, int columns) {
    return name + std::string(static_cast<std::size_t>(12 - columns + 9), ' ') +
           "Total Records =  1";
  };
  const std::vector<Case> cases = {
      {"a UTF-8 name, wide letters two columns each", "\u65E5\u672C.db", row("\u65E5\u672C.DB", 7)},
      {"a code page 437 letter", "m\u00FCller.db", row("M\u00FCLLER.DB", 9)},
      {"a control character", "a\nb.db", row("A\u25D9B.DB", 6)},
      {"a byte that is not UTF-8",
       "c\xff"
       "d.db",
       row("C\uFFFDD.DB", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.file(c.file, "Smith\n~\n}\n");
    s.commandLineFile = c.file;
    s.run();
    ASSERT_NE(s.program, nullptr);
    const std::string row1 = testing::rowUtf8(s.program->console.grid(), 1);
    EXPECT_EQ(row1.substr(0, c.row1.size()), c.row1);
    EXPECT_EQ(s.text(3, 1, 5), "Smith");
    EXPECT_EQ(s.cell(2, 1).character, U'\u2550');  // the rule is whole
  }
}

// Names in the listing of data files show control characters as glyphs:
// a form feed blanks nothing, a carriage return splits no cell, a bell does
// not ring.
TEST(Encodings, TheListingShowsControlCharactersInNamesAsGlyphs) {
  Scenario s;
  s.file("a\fb.db", "x\n~\n");
  s.file("c\rd.db", "x\n~\n");
  s.file("e\ag.db", "x\n~\n");
  s.host.check([&s] {
    std::string listing;
    for (int row = 3; row <= 23; ++row) {
      listing += testing::rowUtf8(s.program->console.grid(), row);
    }
    EXPECT_NE(listing.find("a\u2640b     .db"), std::string::npos) << listing;
    EXPECT_NE(listing.find("c\u266Ad     .db"), std::string::npos) << listing;
    EXPECT_NE(listing.find("e\u2022g     .db"), std::string::npos) << listing;
    EXPECT_EQ(s.host.bells(), 0);
  });
  s.expectLeftovers();
  s.run();
  // The directory's line, above the names, is whole.
  EXPECT_NE(s.row(4).find(s.directory().filename().string()), std::string::npos) << s.row(4);
}

}  // namespace
}  // namespace quire
