// Keys at the edges of the command loop and the viewer: type-ahead thrown
// away at the command prompt, Esc while the first page is drawn, the Caps
// Lock page keys, raw terminal bytes through the real decoder (with the lock
// keys as the kitty protocol and the Linux console tell them), and waits
// that sleep in the host instead of polling.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "support/literals.hpp"
#include "support/pty.hpp"
#include "support/scenario.hpp"
#include "terminal/terminal_host.hpp"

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

// What a key press on the first page (record 1 of the all view) leads to.
struct PageOutcome {
  std::string_view row25;  // the start of row 25
  std::string_view position = {};
  std::size_t keystrokes = 0;  // left in the keyboard buffer: an ordinary key

  void expectOn(const Scenario& s) const {
    EXPECT_EQ(s.text(25, 1, static_cast<int>(row25.size())), row25);
    if (!position.empty()) {
      EXPECT_EQ(s.text(25, 74, 76), position);
    }
    EXPECT_EQ(s.program->console.bufferedKeystrokes(), keystrokes);
  }
};

constexpr PageOutcome NextPage{literal::ShowAllPrompt.substr(0, 73), " 2 "};
constexpr PageOutcome PreviousPage{literal::ShowAllPrompt.substr(0, 73), " 3 "};
constexpr PageOutcome OrdinaryKey{literal::ShowAllPrompt.substr(0, 73), " 1 ", 1};
constexpr PageOutcome CommandPrompt{literal::CommandPrompt};
constexpr PageOutcome Help{literal::HelpPrompt};

struct BytesCase {
  const char* name;
  bool kitty;              // read under the kitty keyboard protocol
  std::string_view bytes;  // as the terminal sends them, on the first page
  PageOutcome outcome;
};

// In the kitty protocol's modifier value, less one: 64 is Caps Lock and 128
// Num Lock on, 1 Shift, 2 Alt, 4 Ctrl. The separate page keys come as
// CSI 5 ~ and CSI 6 ~, the keypad's as CSI 57421 u and CSI 57422 u, the
// keypad's digits as 57399 (0) to 57408 (9).
TEST(TerminalBytes, ReachTheRunningProgramThroughTheDecoder) {
  const std::vector<BytesCase> cases = {
      {"xterm PgDn", false, "\x1b[6~", NextPage},
      {"xterm PgUp", false, "\x1b[5~", PreviousPage},
      {"xterm F1 (SS3)", false, "\x1bOP", Help},
      {"rxvt F1", false, "\x1b[11~", Help},
      {"Linux console F1", false, "\x1b[[A", Help},
      {"rxvt Shift+PgDn is no page key", false, "\x1b[6$", OrdinaryKey},
      {"kitty Esc", true, "\x1b[27u", CommandPrompt},
      {"kitty Esc with Caps Lock", true, "\x1b[27;65u", CommandPrompt},
      {"kitty Esc with Num Lock", true, "\x1b[27;129u", CommandPrompt},
      {"kitty Esc with Caps and Num Lock", true, "\x1b[27;193u", CommandPrompt},
      {"kitty Alt+Esc with Num Lock is no trap key", true, "\x1b[27;131u", OrdinaryKey},
      {"kitty separate PgDn", true, "\x1b[6~", NextPage},
      {"kitty separate PgUp", true, "\x1b[5~", PreviousPage},
      {"kitty separate PgDn with Num Lock", true, "\x1b[6;129~", NextPage},
      {"kitty separate PgUp with Caps Lock", true, "\x1b[5;65~", PreviousPage},
      {"kitty separate PgDn with Caps and Num Lock", true, "\x1b[6;193~", NextPage},
      {"kitty separate Shift+PgDn is no page key", true, "\x1b[6;2~", OrdinaryKey},
      {"kitty separate Shift+PgDn with Num Lock", true, "\x1b[6;130~", OrdinaryKey},
      {"kitty separate Ctrl+PgUp with Caps Lock", true, "\x1b[5;69~", OrdinaryKey},
      {"kitty keypad PgDn", true, "\x1b[57422u", NextPage},
      {"kitty keypad PgDn with Caps Lock", true, "\x1b[57422;65u", NextPage},
      {"kitty keypad PgUp with Caps and Num Lock", true, "\x1b[57421;193u", PreviousPage},
      {"kitty keypad 9 with Num Lock stays a digit", true, "\x1b[57408;129u", OrdinaryKey},
      {"kitty keypad 3 with Num Lock stays a digit", true, "\x1b[57402;129u", OrdinaryKey},
  };
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.file("ADDR.DB", ThreeRecords());
    s.host.kittyKeyboard(c.kitty).key(Enter).bytes(c.bytes);
    EXPECT_EQ(s.run(), std::nullopt);
    c.outcome.expectOn(s);
  }
}

// Esc at the command prompt ends the program; with Caps Lock on it says
// "Esc" first.
struct QuitCase {
  const char* name;
  std::string_view bytes;  // under the kitty protocol, at the command prompt
  std::string_view words;  // row 25 from column 10; empty: the program goes on
};

TEST(TerminalBytes, EscAtTheCommandPromptQuitsWhateverTheNumLock) {
  const std::vector<QuitCase> cases = {
      {"Esc with Num Lock", "\x1b[27;129u", "ESC       "},
      {"Esc with Caps and Num Lock", "\x1b[27;193u", "Esc       ESC       "},
      {"Ctrl+Esc with Num Lock", "\x1b[27;133u", ""},
  };
  for (const QuitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.file("ADDR.DB", ThreeRecords());
    s.host.kittyKeyboard(true).key(Enter).key(Esc).bytes(c.bytes);
    const std::optional<int> status = s.run();
    if (c.words.empty()) {
      EXPECT_EQ(status, std::nullopt);
      EXPECT_EQ(s.text(25, 1, 78), literal::CommandPrompt);
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(s.text(25, 10, 9 + static_cast<int>(c.words.size())), c.words);
    }
  }
}

struct ConsoleCase {
  const char* name;
  std::uint8_t locks;  // what the keyboard driver tells
  std::vector<std::string_view> presses;
  PageOutcome outcome;
  std::string_view quitWords = {};  // the program ended, with these from row 25, column 10
};

// The Linux console sends the same bytes whatever the lock keys; the host
// asks the keyboard driver for their state with each press (here a stand-in
// for KDGKBLED), and the keys go on to the running program.
TEST(LinuxConsole, LockStateFromTheKeyboardDriverReachesTheRunningProgram) {
  constexpr std::uint8_t Num = console::shift::NumLock;
  constexpr std::uint8_t Caps = console::shift::CapsLock;
  const std::vector<ConsoleCase> cases = {
      {"PgDn", 0, {"\x1b[6~"}, NextPage},
      {"PgDn with Num Lock", Num, {"\x1b[6~"}, NextPage},
      {"PgUp with Num Lock", Num, {"\x1b[5~"}, PreviousPage},
      {"PgDn with Caps Lock", Caps, {"\x1b[6~"}, NextPage},
      {"PgUp with Caps and Num Lock", Caps | Num, {"\x1b[5~"}, PreviousPage},
      {"keypad 9 with Num Lock stays a digit", Num, {"9"}, OrdinaryKey},
      {"Esc with Num Lock", Num, {"\x1b"}, CommandPrompt},
      {"Esc with Caps and Num Lock", Caps | Num, {"\x1b"}, CommandPrompt},
      {"Esc twice with Num Lock", Num, {"\x1b", "\x1b"}, {}, "ESC       "},
      {"Esc twice with Caps and Num Lock",
       Caps | Num,
       {"\x1b", "\x1b"},
       {},
       "Esc       ESC       "},
  };
  for (const ConsoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.file("ADDR.DB", ThreeRecords());
    s.host.key(Enter);
    {
      testsupport::PseudoTerminal terminal;
      ASSERT_TRUE(terminal.type("\x1b[?6c"));  // the console's device attributes
      terminal::TerminalHost host(terminal.slave(), terminal.slave(), "linux",
                                  [&](int) { return std::optional{c.locks}; });
      host.Start();
      ASSERT_FALSE(host.kittyKeyboard());
      for (const std::string_view press : c.presses) {
        ASSERT_TRUE(terminal.type(press));
        const auto key = host.NextKey(host.Now() + std::chrono::seconds(5));
        ASSERT_TRUE(key.has_value());
        s.host.key(*key);
      }
    }
    if (c.quitWords.empty()) {
      EXPECT_EQ(s.run(), std::nullopt);
      c.outcome.expectOn(s);
    } else {
      EXPECT_EQ(s.run(), 0);
      EXPECT_EQ(s.text(25, 10, 9 + static_cast<int>(c.quitWords.size())), c.quitWords);
    }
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
