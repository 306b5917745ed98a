// F8: printing the hits, one job per press, echoed on the screen. What goes
// to paper is checked byte for byte on a recording printer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/scenario.hpp"

namespace quire {
namespace {

using testing::Enter;
using testing::Esc;
using testing::F;
using testing::FakePrinter;
using testing::Lines;
using testing::Scenario;
using testing::ScriptedHost;

// Each "~" closes a record, as the trailing numbers count; record 5 holds a 100-character line and
// one of exactly 80.
std::string Cards() {
  const std::string hundred(100, 'h');
  const std::string eighty(80, 'e');
  return Lines({"Alpha Smith",
                "",
                "{friend",
                "12 High St",
                "~",  // 1
                "Bravo Jones",
                "secret ` code",
                "after hidden",
                "~",  // 2
                "Charlie {x Brown",
                "Charlie Brown",
                "~",  // 3
                "{keyword",
                "Delta Green",
                "~",  // 4
                hundred,
                eighty,
                "~",  // 5
                "Echo",
                "~",
                "}",
                ""});
}

// True once the printout echoes `text` on row 3 (under the printing prompt,
// not on a viewer page); `seen` keeps the model at that moment.
ScriptedHost::Condition Echoed(const Scenario& s, std::string text, console::Grid* seen = nullptr) {
  // The Scenario is captured by reference and must outlive the condition; the text is moved in and
  // the grid pointer copied.
  return [&s, text = std::move(text), seen](const ScriptedHost&) {
    // The program exists only once the run has started it, so until then the condition is false.
    if (!s.program) {
      return false;
    }
    const console::Grid& grid = s.program->console.grid();
    // Both must hold: a viewer page that shows the same record on row 3 has another row 25 and
    // does not count.
    if (!testing::rowText(grid, 25).starts_with("PRINTING") ||
        testing::rowText(grid, 3).find(text) == std::string::npos) {
      return false;
    }
    // The grid is copied at the first moment the condition holds, so later assertions see that
    // frame, not the final screen.
    if (seen != nullptr) {
      *seen = grid;
    }
    return true;
  };
}

void OpenHits(Scenario& s, const std::vector<std::int16_t>& hits) {
  s.file("ADDR.DB", Cards());
  // The hit list is set inside a check after the load, once the program exists; hits is copied
  // into the lambda because the check runs later, during s.run().
  s.host.key(Enter).check([&s, hits] { testing::SetHits(*s.program, hits); });
  s.host.key(F(5));
}

TEST(PrintHits, WhatGoesToPaper) {
  struct Case {
    const char* name;
    std::vector<std::int16_t> hits;
    std::string paper;
  };
  const std::string h(100, 'h');
  const std::string e(80, 'e');
  // Record 1 loses its empty and "{friend" lines, record 2 stops before its "`" line, record 3
  // drops "Charlie {x Brown", and record 5 splits 100 h's into 80 and 20 and follows the full
  // 80-character line with an empty one.
  const std::vector<Case> cases = {
      {"empty and keyword lines skipped", {1}, "Alpha Smith\r\n12 High St\r\n"},
      {"a hidden marker anywhere ends the record", {2}, "Bravo Jones\r\n"},
      {"a keyword marker anywhere skips the line", {3}, "Charlie Brown\r\n"},
      {"records back to back, in hit-list order",
       {4, 1},
       "Delta Green\r\nAlpha Smith\r\n12 High St\r\n"},
      {"the 80-column channel",
       {5},
       h.substr(0, 80) + "\r\n" + h.substr(80) + "\r\n" + e + "\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    OpenHits(s, c.hits);
    s.host.key(F(8));
    s.host.check([&] {
      ASSERT_EQ(s.printer.Jobs().size(), 1U);
      EXPECT_EQ(s.printer.Jobs()[0].title, "ADDR.DB");
      EXPECT_EQ(s.printer.Jobs()[0].end, FakePrinter::JobEnd::Finished);
      EXPECT_EQ(s.printer.Paper(), c.paper);
      // Then the viewer at position 1.
      EXPECT_EQ(s.text(25, 1, 14), "Show Records -");
      EXPECT_EQ(s.text(25, 74, 76), " 1 ");
    });
    s.run();
  }
}

// The printer gets what the screen shows, as UTF-8, whichever charset the
// file has: its letters, and its control characters as the glyphs the
// screen draws (a card cannot send the printer a command); tab and form feed
// pass.
TEST(PrintHits, PaperShowsWhatTheScreenShowsInUtf8) {
  struct Case {
    const char* name;
    std::string file;
    std::string paper;
  };
  // In the first case byte 0x81 prints as ü and ESC as the arrow glyph, while tab and form feed
  // are kept; in the second, ESC becomes the arrow and the two-byte C1 control U+009B becomes
  // U+FFFD.
  const std::vector<Case> cases = {
      {"code page 437", "M\x81ller \x1b[2J\tx\x0c\r\n~\r\n}\r\n",
       "M\u00FCller \u2190[2J\tx\x0c\r\n"},
      {"UTF-8, wide and combining", "M\u00FCller \u65E5e\u0301 \x1b\xc2\x9b\r\n~\r\n}\r\n",
       "M\u00FCller \u65E5e\u0301 \u2190\uFFFD\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.file("ADDR.DB", c.file);
    s.host.key(Enter).check([&s] { testing::SetHits(*s.program, {1}); });
    s.host.key(F(5)).key(F(8));
    s.host.check([&] { EXPECT_EQ(s.printer.Paper(), c.paper); });
    s.run();
  }
}

TEST(PrintHits, EchoesEachRecordFromRow3UnderThePrintingPrompt) {
  Scenario s;
  OpenHits(s, {4, 1});
  s.host.key(F(8));
  // A keystroke of no meaning as soon as the first record is echoed; the
  // model is kept at that moment.
  console::Grid echo;
  // The copy in echo is taken when the condition first holds, and it is read only after the run,
  // whatever was drawn later.
  s.host.type("z", Echoed(s, "Delta Green", &echo));
  s.run();
  EXPECT_EQ(testing::rowText(echo, 25, 1, 17), "PRINTING ....... ");
  EXPECT_EQ(testing::rowText(echo, 25, 74, 76), " 1 ");
  EXPECT_EQ(testing::rowText(echo, 1, 1, 7), "ADDR.DB");
  EXPECT_EQ(echo.at(3, 1).foreground, 10);
  EXPECT_EQ(echo.at(25, 75).foreground, 13);
}

TEST(PrintHits, AnEmptyHitListIsRefused) {
  Scenario s;
  OpenHits(s, {});
  s.host.key(F(8));
  s.host.check([&] {
    EXPECT_TRUE(s.printer.Jobs().empty());
    EXPECT_EQ(s.text(25, 1, 13), " ALL Records ");  // the all-records page again
  });
  s.run();
  // The not-found notice shows only for a while, so every screen the run recorded is searched for
  // it afterwards.
  bool noticed = false;
  for (const console::Grid& grid : s.host.screens()) {
    noticed = noticed || testing::rowText(grid, 25, 1, 23) == "Search Record NOT FOUND";
  }
  EXPECT_TRUE(noticed);
}

TEST(PrintHits, HitCountZeroWithSlotOneSetPrintsNothingWithoutRefusing) {
  Scenario s;
  OpenHits(s, {2});
  // Only the count is zeroed, after F5 opened the viewer, so slot 1 still holds record 2.
  s.host.check([&] { s.program->store.hitCount = 0; });
  s.host.key(F(8));
  s.host.check([&] {
    EXPECT_TRUE(s.printer.Jobs().empty());
    EXPECT_EQ(s.text(25, 74, 76), " 1 ");
  });
  s.run();
  // Every recorded screen is checked, so a notice shown even briefly would fail the test.
  for (const console::Grid& grid : s.host.screens()) {
    EXPECT_NE(testing::rowText(grid, 25, 1, 23), "Search Record NOT FOUND");
  }
}

TEST(PrintHits, APrinterThatFailsShowsNotReadyAndLeavesNoJob) {
  struct Case {
    const char* name;
    void (*fail)(FakePrinter&);
  };
  const std::vector<Case> cases = {
      {"not ready", [](FakePrinter& p) { p.SetReady(false); }},
      {"a line refused", [](FakePrinter& p) { p.RefuseLine(2); }},
      {"finishing fails", [](FakePrinter& p) { p.FailFinish(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    OpenHits(s, {1, 4});
    // The failure is armed inside a check, so it takes effect once the viewer is open and before
    // F8.
    s.host.check([&] { c.fail(s.printer); });
    s.host.key(F(8));
    s.host.check([&] {
      EXPECT_EQ(s.text(10, 18, 41), " Printer Not Ready      ");
      EXPECT_EQ(s.cell(10, 19).foreground, 13);
      EXPECT_EQ(s.text(12, 1, 57), "+++++++++++++++ Press Any Key To Continue +++++++++++++++");
      EXPECT_EQ(s.printer.Paper(), "");
      // Every job that was started must end cancelled, never finished.
      for (const FakePrinter::Job& job : s.printer.Jobs()) {
        EXPECT_EQ(job.end, FakePrinter::JobEnd::Cancelled);
      }
    });
    // Any key dismisses the box and returns to the viewer at position 1.
    s.host.type("x");
    s.host.check([&] { EXPECT_EQ(s.text(25, 74, 76), " 1 "); });
    s.run();
  }
}

TEST(PrintHits, NotReadyIsReportedBeforeAnyLineIsEchoed) {
  Scenario s;
  OpenHits(s, {1});
  s.host.check([&] { s.printer.SetReady(false); });
  s.host.key(F(8));
  // Row 3 still blank means the not-ready report came before Alpha Smith could be echoed.
  s.host.check([&] { EXPECT_EQ(s.text(3, 1, 11), std::string(11, ' ')); });
  s.host.type("x");
  s.run();
}

TEST(PrintHits, APrintoutAbandonedByAKeyIsCancelled) {
  Scenario s;
  OpenHits(s, {1, 4, 2});
  s.host.key(F(8));
  // Esc is delivered once record 1, the first hit, is echoed, so the job is cut after it has
  // begun.
  s.host.key(Esc, Echoed(s, "Alpha Smith"));
  s.host.check([&] {
    EXPECT_EQ(s.text(25, 1, 9), "Command ?");
    ASSERT_EQ(s.printer.Jobs().size(), 1U);
    EXPECT_EQ(s.printer.Jobs()[0].end, FakePrinter::JobEnd::Cancelled);
    // The paper stays empty even though a record was already echoed: a cancelled job puts nothing
    // on it.
    EXPECT_EQ(s.printer.Paper(), "");
  });
  s.run();
}

}  // namespace
}  // namespace quire
