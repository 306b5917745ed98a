// F10: the user's command interpreter on the terminal, and back to the viewer
// at position 1 with nothing of the program changed. The scripted host
// stands in for the child: one that exits, one that cannot be started, and
// keys typed while it runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/environment.hpp"
#include "support/scenario.hpp"

namespace quire {
namespace {

using testing::Enter;
using testing::Esc;
using testing::F;
using testing::Lines;
using testing::Scenario;

std::string Cards() {
  return Lines({"Alpha Smith", "~", "Bravo Jones", "~", "Charlie Brown", "~", "}", ""});
}

// The screen shown as the child was given the terminal: the last one shown
// before the viewer's frame came back.
const console::Grid* HandOverScreen(const Scenario& s) {
  const console::Grid* last = nullptr;
  for (const console::Grid& grid : s.host.screens()) {
    if (testing::rowText(grid, 25) == std::string(80, ' ')) {
      last = &grid;
    }
  }
  return last;
}

TEST(TemporaryShell, FromTheViewerTheStatusLineStaysAndTheViewerComesBack) {
  const testing::EnvSetting comspec("COMSPEC", "/bin/true");
  Scenario s;
  s.file("ADDR.DB", Cards());
  s.host.key(Enter).check([&] {
    Program& p = *s.program;
    p.store.hits.Set(1, 3);
    p.store.hits.Set(2, 2);
    p.store.hitCount = 2;
  });
  s.host.key(F(5)).key(testing::PgDn);
  s.host.key(F(10)).childExits();
  s.host.check([&] {
    EXPECT_EQ(s.host.childPrograms(), std::vector<std::string>{"/bin/true"});
    const Program& p = *s.program;
    EXPECT_EQ(p.store.totalRecords, 3);
    EXPECT_EQ(p.store.hitCount, 2);
    EXPECT_EQ(p.store.hits.At(1), 3);
    // The viewer at position 1 of the hits.
    EXPECT_EQ(s.text(25, 1, 14), "Show Records -");
    EXPECT_EQ(s.text(25, 74, 76), " 1 ");
    EXPECT_EQ(s.text(3, 1, 13), "Charlie Brown");
  });
  s.run();
  const console::Grid* handOver = HandOverScreen(s);
  ASSERT_NE(handOver, nullptr);
  EXPECT_EQ(testing::rowText(*handOver, 1, 1, 7), "ADDR.DB");
  for (int row = 2; row <= 25; ++row) {
    EXPECT_EQ(testing::rowText(*handOver, row), std::string(80, ' ')) << "row " << row;
  }
}

TEST(TemporaryShell, FromTheCommandPromptTheWholeScreenIsBlank) {
  Scenario s;
  s.file("ADDR.DB", Cards());
  s.host.key(Enter).key(Esc).key(F(10)).childExits();
  s.host.check([&] { EXPECT_EQ(s.host.childRuns(), 1); });
  s.run();
  const console::Grid* handOver = HandOverScreen(s);
  ASSERT_NE(handOver, nullptr);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(testing::rowText(*handOver, row), std::string(80, ' ')) << "row " << row;
  }
}

TEST(TemporaryShell, KeysTypedInTheShellNeverReachTheProgram) {
  Scenario s;
  s.file("ADDR.DB", Cards());
  s.host.key(Enter).key(F(10)).keyInChild(F(3)).typeInChild("dir\rexit\r").keyInChild(Esc);
  s.host.check([&] {
    // No search was asked for, the program did not end, nothing waits.
    EXPECT_EQ(s.text(25, 1, 13), " ALL Records ");
    EXPECT_EQ(s.program->console.bufferedKeystrokes(), 0U);
    EXPECT_FALSE(s.program->console.trapPending(console::trap::F3));
  });
  s.run();
}

TEST(TemporaryShell, AnInterpreterThatCannotBeStartedIsPlace20020) {
  Scenario s;
  s.file("ADDR.DB", Cards());
  s.host.key(Enter).key(testing::PgDn).key(F(10)).childFailsToStart();
  s.host.check([&] {
    EXPECT_EQ(s.text(10, 18, 38), "ERROR in Line  20020 ");
    EXPECT_EQ(s.text(12, 1, 57), "+++++++++++++++ Press Any Key To Continue +++++++++++++++");
  });
  s.host.type("x");
  s.host.check([&] {
    EXPECT_EQ(s.text(25, 74, 76), " 1 ");
    EXPECT_EQ(s.text(3, 1, 11), "Alpha Smith");
  });
  s.run();
}

}  // namespace
}  // namespace quire
