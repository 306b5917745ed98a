// Keys at the edges of the command loop and the viewer: type-ahead thrown
// away at the command prompt, Esc while the first page is drawn, the Caps
// Lock page keys, raw terminal bytes through the real decoder, and waits
// that sleep in the host instead of polling.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "support/literals.hpp"
#include "support/scenario.hpp"

namespace quire {
namespace {

namespace literal = testing::literal;
using testing::Enter;
using testing::Esc;
using testing::F;
using testing::Lines;
using testing::Scenario;
using testing::ScriptedHost;

std::string ThreeRecords() {
  return Lines({"Alpha Smith", "1 First St", "2 Second St", "~",  //
                "Bravo Jones", "~",                               //
                "Charlie Brown", "~", "}", ""});
}

TEST(CommandPrompt, TwentyTypedAheadKeystrokesAreThrownAway) {
  Scenario s;
  s.file("ADDR.DB", ThreeRecords());
  // Typed on the viewer page: ordinary keystrokes wait in the buffer.
  s.host.key(Enter).type("abcdefghijklmnopqrstuvwxy").check([&] {
    EXPECT_EQ(s.program->console.bufferedKeystrokes(), 25U);
  });
  s.host.key(Esc).check([&] {
    EXPECT_EQ(s.text(25, 1, 78), literal::CommandPrompt);
    EXPECT_EQ(s.program->console.bufferedKeystrokes(), 5U);  // 20 taken, no more
  });
  // The five left are the start of the next answer.
  s.host.key(F(3)).check([&] { EXPECT_EQ(s.text(25, 16, 22), "? uvwxy"); });
  s.run();
}

TEST(CommandPrompt, FewerKeystrokesThanTwentyLeaveAnEmptyBuffer) {
  Scenario s;
  s.file("ADDR.DB", ThreeRecords());
  s.host.key(Enter).type("abc").key(Esc).key(F(3)).check([&] {
    EXPECT_EQ(s.program->console.bufferedKeystrokes(), 0U);
    EXPECT_EQ(s.text(25, 16, 18), "?  ");
  });
  s.run();
}

TEST(Viewer, EscDuringTheFirstPageAfterViewerEntryEndsTheProgram) {
  Scenario s;
  s.file("ADDR.DB", ThreeRecords());
  // The first page after the load runs under the command bindings until it
  // is complete: Esc there is the command prompt's Esc.
  bool cut = false;
  s.host.key(Enter).key(Esc, [&](const ScriptedHost&) {
    const Program& p = *s.program;
    cut = p.viewer.firstPagePending && s.text(3, 1, 11) == "Alpha Smith" &&
          s.text(5, 1, 11) != "2 Second St";
    return cut;
  });
  EXPECT_EQ(s.run(), 0);
  EXPECT_TRUE(cut);
  // The word goes where the cursor is: behind the record's first line, not
  // on row 25 as at the prompt itself.
  EXPECT_EQ(s.text(3, 1, 21), "Alpha SmithESC       ");
  EXPECT_EQ(s.text(25, 1, 40), literal::ShowAllPrompt.substr(0, 40));
}

struct PageKeyCase {
  const char* name;
  console::KeyPress key;
  std::string row3;
  std::string position;
};

TEST(Viewer, CapsLockPageKeysTurnThePageLikeThePlainOnes) {
  constexpr auto Caps = console::shift::CapsLock;
  const std::vector<PageKeyCase> cases = {
      {"CapsPgDn", console::ScanKey(console::scan::PgDn, Caps), "Bravo Jones", " 2 "},
      {"CapsPgUp", console::ScanKey(console::scan::PgUp, Caps), "Charlie Brown", " 3 "},
  };
  for (const PageKeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.file("ADDR.DB", ThreeRecords());
    s.host.key(Enter).key(c.key).check([&] {
      EXPECT_EQ(s.text(3, 1, static_cast<int>(c.row3.size())), c.row3);
      EXPECT_EQ(s.text(25, 74, 76), c.position);
      EXPECT_EQ(s.text(25, 1, 73), literal::ShowAllPrompt.substr(0, 73));
    });
    // Twice more: the page keys are live again on the page they led to.
    s.host.key(c.key).key(c.key).check([&] {
      EXPECT_EQ(s.text(3, 1, 11), "Alpha Smith");
      EXPECT_EQ(s.text(25, 74, 76), " 1 ");
    });
    s.run();
  }
}

struct BytesCase {
  const char* name;
  std::string_view bytes;  // as the terminal sends them, on the first page
  std::string_view row25;  // the start of row 25 afterwards
  std::string_view position;
};

TEST(TerminalBytes, ReachTheRunningProgramThroughTheDecoder) {
  const std::string_view ShowAll = literal::ShowAllPrompt.substr(0, 40);
  const std::vector<BytesCase> cases = {
      {"xterm PgDn", "\x1b[6~", ShowAll, " 2 "},
      {"xterm PgUp", "\x1b[5~", ShowAll, " 3 "},
      {"xterm F1 (SS3)", "\x1bOP", literal::HelpPrompt, ""},
      {"rxvt F1", "\x1b[11~", literal::HelpPrompt, ""},
      {"Linux console F1", "\x1b[[A", literal::HelpPrompt, ""},
      {"rxvt Shift+PgDn is no page key", "\x1b[6$", ShowAll, " 1 "},
      {"kitty Esc with Caps Lock", "\x1b[27;65u", literal::CommandPrompt, ""},
      {"kitty Esc with Num Lock is no trap key", "\x1b[27;129u", ShowAll, " 1 "},
      {"kitty keypad PgDn", "\x1b[57422u", ShowAll, " 2 "},
      {"kitty keypad PgDn with Caps Lock", "\x1b[57422;65u", ShowAll, " 2 "},
      {"kitty keypad PgUp with Caps and Num Lock", "\x1b[57421;193u", ShowAll, " 1 "},
  };
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.file("ADDR.DB", ThreeRecords());
    s.host.key(Enter).bytes(c.bytes).check([&] {
      EXPECT_EQ(s.text(25, 1, static_cast<int>(c.row25.size())), c.row25);
      if (!c.position.empty()) {
        EXPECT_EQ(s.text(25, 74, 76), c.position);
      }
    });
    s.run();
  }
}

TEST(Waiting, ATimedIdleWaitsInTheHostNotInALoopOfPolls) {
  ScriptedHost host;
  console::Console con{host};
  con.ResetViewport();
  con.WriteText("shown");
  const int before = host.polls();
  con.Idle(host.Now() + std::chrono::seconds(2));
  EXPECT_LE(host.polls() - before, 1);  // one wait, not thousands of looks
  EXPECT_GE(host.elapsed(), std::chrono::seconds(2));
  EXPECT_EQ(testing::rowText(host.lastScreen(), 1, 1, 5), "shown");
}

TEST(Waiting, TheNotFoundPauseSleepsInTheHost) {
  Scenario s;
  s.file("ADDR.DB", ThreeRecords());
  int pollsBefore = 0;
  std::chrono::milliseconds before{};
  s.host.key(Enter).check([&] {
    pollsBefore = s.host.polls();
    before = s.host.elapsed();
  });
  s.host.key(F(3)).type("nowhere\r").check([&] {
    // 1.5 seconds of pause at 0.5 ms a look would be 3000 looks; the whole
    // search with its pause takes a few dozen.
    EXPECT_GE(s.host.elapsed() - before, std::chrono::milliseconds(1500));
    EXPECT_LT(s.host.polls() - pollsBefore, 100);
  });
  s.run();
}

}  // namespace
}  // namespace quire
