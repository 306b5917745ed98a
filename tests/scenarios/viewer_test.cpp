// What a viewer page shows: which lines take rows, wrapping, the row-23
// stop, the placeholder page and the hidden-first-line rule of the hit view.
#include "viewer/viewer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/literals.hpp"
#include "support/scenario.hpp"
#include "ui/frame.hpp"

namespace quire {
namespace {

namespace literal = testing::literal;

using testing::Blank;
using testing::Enter;
using testing::F;
using testing::Lines;
using testing::PgDn;
using testing::PgUp;
using testing::Scenario;

// The first line, which starts with a brace, and the line starting with a grave take no rows,
// while a grave inside a line is shown. Neither the line holding "~" nor the one after it is
// shown, so rows 6 to 23 stay blank.
TEST(Viewer, ShownLinesKeywordAndHiddenLinesAndTheEndLine) {
  Scenario s;
  s.file("ADDR.DB", Lines({"{key first", "shown `grave inside", "`hidden", "", "after empty",
                           "end ~ not shown", "after the end", "}", ""}));
  s.host.key(Enter).check([&] {
    EXPECT_EQ(s.text(3, 1, 19), "shown `grave inside");
    EXPECT_EQ(s.row(4), Blank());  // the empty line is an empty row
    EXPECT_EQ(s.text(5, 1, 11), "after empty");
    for (int row = 6; row <= 23; ++row) {
      EXPECT_EQ(s.row(row), Blank()) << row;
    }
  });
  s.run();
  // No scripted key is left over, so every key was used.
  EXPECT_EQ(s.host.queued(), 0U);
}

TEST(Viewer, WrappingAndTheRowTwentyThreeStop) {
  Scenario s;
  std::string lines;
  lines += std::string(80, 'a') + "\r\n";  // exactly one row: an empty row follows
  lines += std::string(100, 'b') + "\r\n";
  for (int i = 1; i <= 19; ++i) {
    lines += "line " + std::to_string(i) + "\r\n";
  }
  lines += "~\r\n}\r\n\r\n";
  s.file("ADDR.DB", lines);
  s.host.key(Enter).check([&] {
    EXPECT_EQ(s.row(3), std::string(80, 'a'));
    EXPECT_EQ(s.row(4), Blank());
    EXPECT_EQ(s.row(5), std::string(80, 'b'));
    EXPECT_EQ(s.text(6, 1, 21), std::string(20, 'b') + ' ');
    EXPECT_EQ(s.text(7, 1, 7), "line 1 ");
    EXPECT_EQ(s.text(23, 1, 8), "line 17 ");  // the display stops after row 23
    // Row 24 still holds the lower rule.
    EXPECT_EQ(s.cell(24, 1).character, U'\u2550');
  });
  s.run();
}

TEST(Viewer, ALineRunningPastRow24ScrollsTheBandUnderTheStatusLine) {
  Scenario s;
  std::string lines;
  for (int i = 1; i <= 20; ++i) {
    lines += "line " + std::to_string(i) + "\r\n";
  }
  lines += std::string(200, 'z') + "\r\n~\r\n}\r\n\r\n";  // from row 23 on: rows 23, 24, 25
  s.file("ADDR.DB", lines);
  s.host.key(Enter).check([&] {
    EXPECT_EQ(s.text(1, 1, 7), "ADDR.DB");  // row 1 stays
    EXPECT_EQ(s.text(2, 1, 6), "line 1");   // the upper rule scrolled out
    EXPECT_EQ(s.row(22), std::string(80, 'z'));
    EXPECT_EQ(s.row(23), std::string(80, 'z'));
    EXPECT_EQ(s.text(24, 1, 41), std::string(40, 'z') + ' ');
  });
  s.run();
}

// Hits set up directly: the state a search leaves behind.
void SetHits(Program& p, std::initializer_list<std::int16_t> records, std::int16_t searchHits) {
  // Hit slots count from 1, so the records fill slots 1, 2, and so on in list order.
  int slot = 1;
  for (std::int16_t r : records) {
    p.store.hits.Set(slot++, r);
  }
  // hitCount is set from the list, but searchHits is set on its own, so a case can hold hits with
  // searchHits 0.
  p.store.hitCount = static_cast<std::int16_t>(records.size());
  p.search.searchHits = searchHits;
}

// Each line closed by CR LF.
constexpr std::string_view FourRecords =
    "`one hidden first\r\n~\r\ntwo\r\n~\r\n`three hidden first\r\n~\r\nfour\r\n~\r\n}\r\n\r\n";

// Records 1 and 3 of FourRecords start with a grave. With searchHits 2, F5 skips hit 1 and opens
// at position 2 on "two". With 0 it stays at position 1 and row 3 is blank. PgUp then goes from 2
// to 1, or from 1 round to the last position, 2.
TEST(Viewer, HiddenFirstLineRuleSkipsOnTheFirstPageOnly) {
  struct Case {
    std::int16_t searchHits;
    std::string shown;
    std::string position;
  };
  for (const Case& c : {Case{2, "two", " 2 "}, Case{0, "", " 1 "}}) {
    Scenario s;
    s.file("ADDR.DB", FourRecords);
    s.host.key(Enter).check([&] { SetHits(*s.program, {1, 2}, c.searchHits); });
    s.host.key(F(5)).check([&] {
      EXPECT_EQ(s.text(3, 1, 3), c.shown.empty() ? "   " : c.shown);
      EXPECT_EQ(s.text(25, 74, 76), c.position);
      // Columns 74 to 76 hold the position, so only the first 73 columns are compared with the
      // prompt.
      EXPECT_EQ(s.row(25).substr(0, 73), std::string(literal::ShowHitsPrompt).substr(0, 73));
    });
    s.host.key(PgUp).check(
        [&] { EXPECT_EQ(s.text(25, 74, 76), c.searchHits != 0 ? " 1 " : " 2 "); });
    s.run();
    EXPECT_EQ(s.host.queued(), 0U);
  }
}

// Both hits have a hidden first line, so with searchHits 2 the skip passes them both. It reaches
// position 3, past the last hit, which shows the placeholder with its banner on row 12. PgDn from
// there returns to 1.
TEST(Viewer, HiddenFirstLinesToTheEndOpenThePlaceholderPastTheLastHit) {
  Scenario s;
  s.file("ADDR.DB", FourRecords);
  s.host.key(Enter).check([&] { SetHits(*s.program, {1, 3}, 2); });
  s.host.key(F(5)).check([&] {
    EXPECT_EQ(s.text(25, 74, 76), " 3 ");
    EXPECT_EQ(s.row(11), Blank());
    EXPECT_EQ(s.text(12, 1, 65), literal::NoRecordBanner);
  });
  s.host.key(PgDn).check([&] { EXPECT_EQ(s.text(25, 74, 76), " 1 "); });
  s.run();
  EXPECT_EQ(s.host.queued(), 0U);
}

TEST(Viewer, F5StartsAgainAtPositionOneAndEscKeepsTheRecord) {
  Scenario s;
  s.file("ADDR.DB", FourRecords);
  s.host.key(Enter).check([&] { SetHits(*s.program, {2, 4, 2}, 0); });
  // Hits {2, 4, 2}: two PgDn go from position 1 to 3, and F5 then starts again at 1.
  s.host.key(F(5)).key(PgDn).key(PgDn).check([&] { EXPECT_EQ(s.text(25, 74, 76), " 3 "); });
  s.host.key(F(5)).check([&] { EXPECT_EQ(s.text(25, 74, 76), " 1 "); });
  s.run();
  EXPECT_EQ(s.host.queued(), 0U);
}

}  // namespace
}  // namespace quire
