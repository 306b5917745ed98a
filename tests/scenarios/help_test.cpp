// F1: the help screen, the keys that are live and dead on it, and the way
// back to the page of the view last shown.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/trap_keys.hpp"
#include "support/literals.hpp"
#include "support/scenario.hpp"
#include "ui/frame.hpp"

namespace quire {
namespace {

namespace literal = testing::literal;

using console::KeyPress;
using testing::Blank;
using testing::CapsEsc;
using testing::Enter;
using testing::Esc;
using testing::F;
using testing::Lines;
using testing::PgDn;
using testing::PgUp;
using testing::Scenario;

// Not `return {80, ' '}`: that would be the two characters 80 and ' '.
// Rows 6 to 20 as code page 437 bytes.
constexpr std::array<std::string_view, 15> HelpRows = {{
    "                           \xC9\xCD\xCD\xCD\xCD\xBB   \xC9\xCD\xCD\xCD\xCD\xBB",
    "                   HELP    \xBA F1 \xBA   \xBA F2 \xBA    NEW FILE",
    "                           \xC8\xCD\xCD\xCD\xCD\xBC   \xC8\xCD\xCD\xCD\xCD\xBC    Input a new "
    "Data File",
    "                           \xC9\xCD\xCD\xCD\xCD\xBB   \xC9\xCD\xCD\xCD\xCD\xBB",
    "    SEARCH for a String    \xBA F3 \xBA   \xBA F4 \xBA    SEARCH for a String",
    "         in ALL Records    \xC8\xCD\xCD\xCD\xCD\xBC   \xC8\xCD\xCD\xCD\xCD\xBC    in Search "
    "Records ONLY",
    "                           \xC9\xCD\xCD\xCD\xCD\xBB   \xC9\xCD\xCD\xCD\xCD\xBB",
    " DISPLAY Search Records    \xBA F5 \xBA   \xBA F6 \xBA    DELETE Search Record",
    "                           \xC8\xCD\xCD\xCD\xCD\xBC   \xC8\xCD\xCD\xCD\xCD\xBC           from "
    "que",
    "                           \xC9\xCD\xCD\xCD\xCD\xBB   \xC9\xCD\xCD\xCD\xCD\xBB",
    "   WRITE Search Records    \xBA F7 \xBA   \xBA F8 \xBA    PRINT Search Records",
    "         to a Disk File    \xC8\xCD\xCD\xCD\xCD\xBC   \xC8\xCD\xCD\xCD\xCD\xBC",
    "                           \xC9\xCD\xCD\xCD\xCD\xBB   \xC9\xCD\xCD\xCD\xCD\xBB",
    "         Keyword SEARCH    \xBA F9 \xBA   \xBA F10\xBA    Temporary DOS",
    "                           \xC8\xCD\xCD\xCD\xCD\xBC   \xC8\xCD\xCD\xCD\xCD\xBC    Type "
    "'EXIT'to Return",
}};

// A row as the screen holds it: filled out to 80 columns.
std::string Padded(std::string_view text) {
  std::string row(text);
  row.resize(80, ' ');
  return row;
}

std::string Cards() {
  return Lines({"Alpha Smith", "~", "Bravo Jones", "~", "Charlie Brown", "~", "Delta Green", "~",
                "`Echo hidden", "Echo shown", "~", "}", ""});
}

// Loads the cards; with hits, makes them the hit list as a search would
// leave it and opens the viewer on them.
void Open(Scenario& s, const std::vector<std::int16_t>& hits = {}) {
  s.file("ADDR.DB", Cards());
  s.host.key(Enter);
  if (hits.empty()) {
    return;
  }
  s.host.check([&s, hits] { testing::SetHits(*s.program, hits); });
  s.host.key(F(5));
}

void ExpectHelpScreen(const Scenario& s) {
  EXPECT_EQ(s.row(1), std::string(literal::TitleBanner) + " ");
  EXPECT_EQ(s.text(2, 1, 79), literal::Rule);
  for (const int row : {3, 4, 5, 21, 22, 23}) {
    EXPECT_EQ(s.row(row), Blank()) << "row " << row;
  }
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(s.row(6 + i), Padded(HelpRows.at(static_cast<std::size_t>(i)))) << "row " << 6 + i;
  }
  EXPECT_EQ(s.text(24, 1, 79), literal::Rule);
  EXPECT_EQ(s.row(25), std::string(literal::HelpPrompt) + "  ");
}

TEST(Help, ShowsTheCommandSummaryUntilEsc) {
  Scenario s;
  Open(s);
  s.host.key(F(1)).check([&s] {
    ExpectHelpScreen(s);
    EXPECT_EQ(s.cell(7, 20).foreground, literal::LightMagenta);
    EXPECT_EQ(s.cell(25, 1).foreground, literal::Yellow);
    EXPECT_EQ(s.host.lastCursor().row, 25);
    EXPECT_EQ(s.host.lastCursor().column, 10);
  });
  s.host.key(Esc);
  s.run();
  EXPECT_EQ(s.text(1, 1, 41), "ADDR.DB              Total Records =  5  ");
  EXPECT_EQ(s.text(3, 1, 11), "Alpha Smith");
}

TEST(Help, LeavingShowsThePageOfTheViewLastShown) {
  struct Case {
    const char* name;
    std::vector<std::int16_t> hits;
    std::vector<KeyPress> before;  // keys from the first page to the F1 press
    KeyPress leave;
    std::string shownOnRow3;
    std::string position;
    std::string_view prompt;
  };
  const std::vector<Case> cases = {
      {"hit view, Esc",
       {1, 3, 4},
       {PgDn, PgDn},
       Esc,
       "Delta Green",
       " 3 ",
       literal::ShowHitsPrompt},
      {"hit view, CapsEsc",
       {1, 3, 4},
       {PgDn, PgDn},
       CapsEsc,
       "Delta Green",
       " 3 ",
       literal::ShowHitsPrompt},
      {"hit view, F1",
       {1, 3, 4},
       {PgDn, PgDn},
       F(1),
       "Delta Green",
       " 3 ",
       literal::ShowHitsPrompt},
      // Not the command prompt: the all view is still the view last shown.
      {"all view via the command prompt",
       {},
       {PgDn, Esc},
       F(1),
       "Bravo Jones",
       " 2 ",
       literal::ShowAllPrompt},
      // After the command prompt the hit view's first page passes over a hit
      // whose first line is hidden.
      {"hit view via the command prompt",
       {1, 5, 4},
       {PgDn, Esc},
       Esc,
       "Delta Green",
       " 3 ",
       literal::ShowHitsPrompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    Open(s, c.hits);
    for (const KeyPress press : c.before) {
      s.host.key(press);
    }
    s.host.key(F(1)).check([&s] { EXPECT_EQ(s.row(1), std::string(literal::TitleBanner) + " "); });
    s.host.key(c.leave);
    EXPECT_EQ(s.run(), std::nullopt);
    EXPECT_EQ(s.text(1, 1, 12), "ADDR.DB     ");
    EXPECT_EQ(s.text(3, 1, static_cast<int>(c.shownOnRow3.size())), c.shownOnRow3);
    EXPECT_EQ(s.text(25, 1, 73), c.prompt.substr(0, 73));
    EXPECT_EQ(s.text(25, 74, 76), c.position);
    EXPECT_TRUE(s.program->console.trapEnabled(console::trap::PgDn));  // the page is complete
  }
}

TEST(Help, F6AndThePageKeysAreOrdinaryKeystrokesThere) {
  Scenario s;
  Open(s, {1, 3, 4});
  s.host.key(PgDn).key(F(1)).key(F(6)).key(PgUp).key(PgDn).check([&s] {
    ExpectHelpScreen(s);
    EXPECT_EQ(s.program->console.bufferedKeystrokes(), 3U);
    EXPECT_EQ(s.program->store.hitCount, 3);
    EXPECT_EQ(s.program->viewer.viewPosition, 2);
  });
  s.host.key(Esc);
  s.run();
  EXPECT_EQ(s.text(3, 1, 13), "Charlie Brown");
  EXPECT_EQ(s.text(25, 74, 76), " 2 ");
}

TEST(Help, F3AsksForTheSearchTextAtOnce) {
  Scenario s;
  Open(s);
  s.host.key(F(1)).key(F(3)).check([&s] {
    EXPECT_EQ(s.text(25, 1, 13), "Search String");
    EXPECT_EQ(s.text(25, 16, 17), "? ");
    EXPECT_EQ(s.row(7), Padded(HelpRows.at(1)));  // the help text stays while the user answers
  });
  s.run();
}

}  // namespace
}  // namespace quire
