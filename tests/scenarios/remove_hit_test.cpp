// F6: removing the hit shown after a yes/no question. The hit lists are set
// up by hand, as a search would leave them, and the viewer opened with F5.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/trap_keys.hpp"
#include "support/literals.hpp"
#include "support/scenario.hpp"
#include "ui/frame.hpp"

namespace quire {
namespace {

namespace literal = testing::literal;

using console::CharKey;
using console::KeyPress;
using testing::Blank;
using testing::Enter;
using testing::Esc;
using testing::F;
using testing::Lines;
using testing::PgDn;
using testing::PgUp;
using testing::rowText;
using testing::Scenario;
using testing::ScriptedHost;

// Row 25, columns 1 to 75, while F6 waits for the answer; the cursor then sits at column 22, just
// after the question mark and its space.
constexpr std::string_view Question =
    "DELETE This Record ?                                                       ";
// Row 25, columns 1 to 57, after a yes; any key then returns to the viewer.
constexpr std::string_view Acknowledgement =
    "Record Deleted         --- Press Any Key ---             ";
// Not `return {80, ' '}`: that would be the two characters 80 and ' '.
std::string Cards() {
  // Five records; the fifth, Echo Long, has twelve more lines, so its page takes long enough to
  // draw that a key can arrive part way through.
  std::string text = Lines({"Alpha Smith", "~", "Bravo Jones", "~", "Charlie Brown", "~",
                            "Delta Green", "~", "Echo Long"});
  for (int i = 1; i <= 12; ++i) {
    text += Lines({"line " + std::to_string(i)});
  }
  return text + Lines({"~", "}", ""});
}

// Loads the cards, makes `hits` the hit list (with `after` in the slot after
// the last hit) as a search would leave it, and opens the viewer on it.
void OpenHits(Scenario& s, const std::vector<std::int16_t>& hits, std::int16_t after = 0) {
  s.file("ADDR.DB", Cards());
  // hits and after are copied because the check runs later, during s.run(), once the load has made
  // the program.
  s.host.key(Enter).check([&s, hits, after] { testing::SetHits(*s.program, hits, after); });
  s.host.key(F(5));
}

// Reads slots 1 to count straight from the store, whatever hitCount says, so stale values beyond
// the last hit are visible to the tests.
std::vector<std::int16_t> Slots(const Program& p, int count) {
  std::vector<std::int16_t> slots;
  slots.reserve(static_cast<std::size_t>(count));
  for (int slot = 1; slot <= count; ++slot) {
    slots.push_back(p.store.hits.At(slot));
  }
  return slots;
}

std::string HitsField(int hits) {
  // The hit count as row 1 shows it, with its trailing space.
  return "Search Records Found " + console::NumberText(hits) + " ";
}

// Only screens recorded from index fromScreen on are searched, so a caller can ignore what was
// shown before a mark.
bool ShowsNotice(const Scenario& s, std::size_t fromScreen) {
  const auto& screens = s.host.screens();
  for (std::size_t i = fromScreen; i < screens.size(); ++i) {
    if (rowText(screens[i], 25, 1, 23) == "Search Record NOT FOUND") {
      return true;
    }
  }
  return false;
}

bool AsksQuestion(const Scenario& s, std::size_t fromScreen) {
  const auto& screens = s.host.screens();
  for (std::size_t i = fromScreen; i < screens.size(); ++i) {
    if (rowText(screens[i], 25, 1, 75) == Question) {
      return true;
    }
  }
  return false;
}

// MaxRecords hits cycling through records 1 to 4, so every slot is filled.
std::vector<std::int16_t> FullList() {
  std::vector<std::int16_t> hits;
  hits.reserve(store::MaxRecords);
  for (int i = 0; i < store::MaxRecords; ++i) {
    hits.push_back(static_cast<std::int16_t>(i % 4 + 1));
  }
  return hits;
}

TEST(RemoveHit, YesClosesTheGapAndShowsTheSamePosition) {
  struct Case {
    const char* name;
    std::vector<std::int16_t> hits;
    std::int16_t after;
    std::vector<KeyPress> toPosition;  // from position 1
    KeyPress answer;
    int position;
    std::vector<std::int16_t> slotsAfter;  // from slot 1 on
    std::string shownOnRow3;               // empty: the placeholder page
  };
  // Removing the last slot of a full list leaves nothing to shift up; that slot alone becomes 0.
  std::vector<std::int16_t> fullAfter = FullList();
  fullAfter.back() = 0;
  // clang-format off
  const std::vector<Case> cases = {
      {"middle", {1, 3, 4}, 0, {PgDn}, CharKey('Y'), 2, {1, 4, 0}, "Delta Green"},
      {"last position, empty slot after", {1, 3, 4}, 0, {PgDn, PgDn}, CharKey('y'), 3, {1, 3, 0, 0}, ""},
      {"last position, stale slot after", {1, 3, 4}, 2, {PgDn, PgDn}, CharKey('Y'), 3, {1, 3, 2, 2}, "Bravo Jones"},
      {"last slot of a full list", FullList(), 0, {PgUp}, CharKey('y'), 100, fullAfter, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Traced for "middle": hits 1, 3, 4, PgDn to position 2 (record 3), and yes shifts 4 up and
    // clears the old end, giving 1, 4, 0, so position 2 now shows Delta Green. With a stale 2
    // after the list, the shift brings it into slot 3, giving 1, 3, 2, 2, and position 3, past the
    // new count of 2, shows Bravo Jones.
    SCOPED_TRACE(c.name);
    Scenario s;
    OpenHits(s, c.hits, c.after);
    for (const KeyPress press : c.toPosition) {
      s.host.key(press);
    }
    // The question's colour and the cursor position are checked before the answer is given.
    s.host.key(F(6)).check([&s] {
      EXPECT_EQ(s.text(25, 1, 75), Question);
      EXPECT_EQ(s.cell(25, 1).foreground, literal::LightMagenta);
      EXPECT_EQ(s.host.lastCursor().row, 25);
      EXPECT_EQ(s.host.lastCursor().column, 22);
    });
    s.host.key(c.answer).check([&s] { EXPECT_EQ(s.text(25, 1, 57), Acknowledgement); });
    // Any key leaves the acknowledgement; the count is then one less than the hits given, and the
    // viewer keeps the position it had.
    s.host.key(CharKey('x')).check([&s, &c] {
      const Program& p = *s.program;
      const int count = static_cast<int>(c.hits.size()) - 1;
      EXPECT_EQ(p.store.hitCount, count);
      EXPECT_EQ(Slots(p, static_cast<int>(c.slotsAfter.size())), c.slotsAfter);
      EXPECT_EQ(p.viewer.viewPosition, c.position);
      EXPECT_EQ(p.store.totalRecords, 5);  // the record itself stays
      EXPECT_NE(s.row(1).find(HitsField(count)), std::string::npos);
      EXPECT_EQ(s.text(25, 1, 73), literal::AfterRemovalPrompt.substr(0, 73));
      // The position number's width follows its digits, so "100 " spans one more column than "2 ".
      const std::string number = console::NumberText(c.position) + " ";
      EXPECT_EQ(s.text(25, 74, 73 + static_cast<int>(number.size())), number);
      // A position past the new count shows no record: row 3 blank and NO RECORD on row 12.
      if (c.shownOnRow3.empty()) {
        EXPECT_EQ(s.row(3), Blank());
        EXPECT_NE(s.row(12).find("NO RECORD"), std::string::npos);
      } else {
        EXPECT_EQ(s.text(3, 1, static_cast<int>(c.shownOnRow3.size())), c.shownOnRow3);
      }
    });
    s.host.key(PgDn);  // the list is one shorter: this wraps to the first hit
    EXPECT_EQ(s.run(), std::nullopt);
    EXPECT_EQ(s.text(3, 1, 11), "Alpha Smith");
    EXPECT_EQ(s.text(25, 74, 76), " 1 ");
  }
}

// After the yes, Enter dismisses the acknowledgement; the hit view stays, with every record row
// blank and the command prompt below.
TEST(RemoveHit, RemovingTheOnlyHitEndsAtAnEmptyCommandPrompt) {
  Scenario s;
  OpenHits(s, {2});
  s.host.key(F(6)).key(CharKey('y')).key(Enter).check([&s] {
    EXPECT_EQ(s.program->store.hitCount, 0);
    EXPECT_EQ(s.program->store.hits.At(1), 0);
    EXPECT_EQ(s.program->viewer.viewMode, ViewMode::HitView);
    EXPECT_NE(s.row(1).find(HitsField(0)), std::string::npos);
    for (int row = 3; row <= 23; ++row) {
      EXPECT_EQ(s.row(row), Blank()) << "row " << row;
    }
    EXPECT_EQ(s.text(25, 1, 78), literal::CommandPrompt);
  });
  // F5 on the emptied list opens the all view on record 1.
  s.host.key(F(5));
  s.run();
  EXPECT_EQ(s.program->viewer.viewMode, ViewMode::AllView);
  EXPECT_EQ(s.text(25, 1, 73), literal::ShowAllPrompt.substr(0, 73));
  EXPECT_EQ(s.text(3, 1, 11), "Alpha Smith");
}

TEST(RemoveHit, AnyOtherAnswerKeepsTheListAndTheViewer) {
  // None of these answers removes the hit.
  for (const KeyPress answer : {CharKey('n'), Enter, CharKey('x')}) {
    SCOPED_TRACE(static_cast<int>(answer.character));
    Scenario s;
    OpenHits(s, {1, 3, 4});
    s.host.key(PgDn).key(F(6)).key(answer).check([&s] {
      EXPECT_EQ(Slots(*s.program, 4), (std::vector<std::int16_t>{1, 3, 4, 0}));
      EXPECT_EQ(s.program->store.hitCount, 3);
      EXPECT_NE(s.row(1).find(HitsField(3)), std::string::npos);
      EXPECT_EQ(s.text(3, 1, 13), "Charlie Brown");
      // The frame is redrawn; the position number is gone until the next page.
      EXPECT_EQ(s.text(25, 1, 78), literal::ShowHitsPrompt);
    });
    s.host.key(PgDn);  // the viewer is still live
    s.run();
    EXPECT_EQ(s.text(3, 1, 11), "Delta Green");
    EXPECT_EQ(s.text(25, 74, 76), " 3 ");
  }
}

TEST(RemoveHit, NoResumesAnInterruptedPageDraw) {
  Scenario s;
  OpenHits(s, {5, 1});
  // F6 arrives after eight host polls, while hit 1, Echo Long, is being drawn; the checks show the
  // page part drawn and the PgDn trap off under the question.
  s.host.key(F(6), ScriptedHost::afterPolls(8)).check([&s] {
    EXPECT_EQ(s.text(25, 1, 75), Question);
    EXPECT_EQ(s.text(4, 1, 6), "line 1");  // the page had begun ...
    EXPECT_EQ(s.row(15), Blank());         // ... and not yet ended
    EXPECT_FALSE(s.program->console.trapEnabled(console::trap::PgDn));
  });
  // No lets the draw finish: all twelve lines appear, PgDn is live again, and both hits remain.
  s.host.key(CharKey('n')).check([&s] {
    for (int i = 1; i <= 12; ++i) {
      // "line N" is padded to eight columns, two spaces after one digit and one after two, so
      // nothing else is drawn in those columns.
      EXPECT_EQ(s.text(3 + i, 1, 8),
                "line " + std::to_string(i) + std::string(i < 10 ? 2 : 1, ' '));
    }
    EXPECT_TRUE(s.program->console.trapEnabled(console::trap::PgDn));
    EXPECT_EQ(s.program->store.hitCount, 2);
  });
  s.host.key(PgDn);
  s.run();
  EXPECT_EQ(s.text(3, 1, 11), "Alpha Smith");
  EXPECT_EQ(s.text(25, 74, 76), " 2 ");
}

TEST(RemoveHit, EscDuringTheQuestionWaitsForAKeyThenLeavesForTheCommandPrompt) {
  // Esc during the question is held as a pending trap; whichever answer follows, even y, the
  // program goes to the command prompt with the list untouched.
  for (const char answer : {'y', 'n'}) {
    SCOPED_TRACE(answer);
    Scenario s;
    OpenHits(s, {1, 3, 4});
    s.host.key(PgDn).key(F(6)).key(Esc).check([&s] {
      EXPECT_EQ(s.text(25, 1, 75), Question);
      EXPECT_TRUE(s.program->console.trapPending(console::trap::Esc));
    });
    s.host.key(CharKey(static_cast<std::uint8_t>(answer))).check([&s] {
      EXPECT_EQ(s.text(25, 1, 78), literal::CommandPrompt);
      EXPECT_EQ(s.text(3, 1, 13), "Charlie Brown");
      EXPECT_EQ(Slots(*s.program, 4), (std::vector<std::int16_t>{1, 3, 4, 0}));
      EXPECT_EQ(s.program->store.hitCount, 3);
    });
    EXPECT_EQ(s.run(), std::nullopt);
    EXPECT_EQ(s.host.queued(), 0U);
  }
}

// Refused: the not-found notice, no question, nothing changed, then the
// all-records page when that was the view, otherwise the command prompt.
TEST(RemoveHit, RefusedWithoutAHitAtThePosition) {
  struct Case {
    const char* name;
    std::function<void(Scenario&)> setUp;
    std::string_view promptAfter;
    std::string shownOnRow3;
    std::int16_t hitCount;
  };
  // The all-view case never opens the hit view, so PgDn lands on record 2 with an empty list; the
  // last case leaves one hit and the viewer at position 2, past it.
  const std::vector<Case> cases = {
      {"all view, empty list",
       [](Scenario& s) {
         s.file("ADDR.DB", Cards());
         s.host.key(Enter).key(PgDn);
       },
       literal::ShowAllPrompt, "Bravo Jones", 0},
      {"hit view, list emptied",
       [](Scenario& s) {
         OpenHits(s, {2});
         s.host.key(F(6)).key(CharKey('y')).key(Enter);
       },
       literal::CommandPrompt, "", 0},
      {"hit view, past the last hit",
       [](Scenario& s) {
         OpenHits(s, {1, 3});
         s.host.key(PgDn).key(F(6)).key(CharKey('y')).key(Enter);
       },
       literal::CommandPrompt, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    c.setUp(s);
    // mark is taken in a check just before F6, so the notice and the question are searched for
    // only in screens drawn after it.
    std::size_t mark = 0;
    std::vector<std::int16_t> slotsBefore;
    s.host.check([&] {
      mark = s.host.screens().size();
      slotsBefore = Slots(*s.program, 3);
    });
    s.host.key(F(6));
    EXPECT_EQ(s.run(), std::nullopt);
    EXPECT_TRUE(ShowsNotice(s, mark));
    EXPECT_FALSE(AsksQuestion(s, mark));
    EXPECT_EQ(Slots(*s.program, 3), slotsBefore);
    EXPECT_EQ(s.program->store.hitCount, c.hitCount);
    // All but the last five characters of the prompt are compared, leaving out the columns where
    // the position number goes.
    EXPECT_EQ(s.text(25, 1, static_cast<int>(c.promptAfter.size()) - 5),
              c.promptAfter.substr(0, c.promptAfter.size() - 5));
    EXPECT_EQ(s.text(3, 1, static_cast<int>(c.shownOnRow3.size())), c.shownOnRow3);
  }
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

// Every F6 pressed during a refusal's pause runs after it, one at a time:
// the refusals follow each other without piling up.
TEST(RemoveHitRepeated, RefusalsInARowDoNotNest) {
  // One record, all view and an empty list: the first F6 and each of the thirty that follow is
  // refused.
  Scenario s;
  s.file("ADDR.DB", testing::Lines({"only", "~", "}", ""}));
  s.host.key(testing::Enter).key(testing::F(6));
  // One press during each pause, the next pause being that press's own.
  const auto start = std::make_shared<std::chrono::milliseconds>(-1);
  for (int i = 1; i <= 30; ++i) {
    s.host.key(testing::F(6), [start, i](const ScriptedHost& h) {
      if (start->count() < 0) {
        *start = h.elapsed();
      }
      // Press i is due 1000 ms plus 1500 ms per earlier press after the start: 1000, 2500, 4000 ms
      // and so on, each inside a different 1.5 second pause.
      return h.elapsed() >= *start + std::chrono::milliseconds(1000 + 1500 * (i - 1));
    });
  }
  s.host.check([&] {
    EXPECT_EQ(s.text(3, 1, 4), "only");
    // No F6 trap is left held once all the refusals have run.
    EXPECT_EQ(s.program->console.trapHeld(6), false);
  });
  EXPECT_EQ(s.run(), std::nullopt);
  EXPECT_EQ(s.host.queued(), 0U);
  // The first F6 plus thirty more make 31 refusals of at least 1500 ms each, 46500 ms in all.
  EXPECT_GE(s.host.elapsed(), std::chrono::milliseconds(31 * 1500));  // 31 notices in turn
}

}  // namespace
}  // namespace quire
