// The scenario harness itself: a run that leaves keys or checks of its
// script unconsumed fails, unless the test says it expects that. Without
// this, a key waiting for a screen that never comes would silently drop
// every check queued behind it. And the program it runs is the one that
// ships: only the world around it (terminal, clock, printer, system calls)
// is the test's.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "support/scenario.hpp"

namespace quire {
namespace {

using testing::Enter;
using testing::Esc;
using testing::F;
using testing::Lines;
using testing::Scenario;
using testing::ScriptedHost;

std::string OneRecord() {
  return Lines({"only", "~", "}", ""});
}

TEST(Harness, AKeyWaitingForAScreenThatNeverComesFailsTheRun) {
  Scenario s;
  s.file("ADDR.DB", OneRecord());
  bool checked = false;
  s.host.key(Enter).key(Esc, ScriptedHost::whenRowShows(12, "never shown"));
  s.host.check([&] { checked = true; });
  EXPECT_NONFATAL_FAILURE(s.run(), "2 script item(s) (keys or checks) were never consumed");
  EXPECT_FALSE(checked);
}

TEST(Harness, KeysLeftWhenTheProgramEndsFailTheRun) {
  Scenario s;
  s.file("ADDR.DB", OneRecord());
  s.host.key(Enter).key(Esc).key(Esc).key(console::CharKey('x'));
  EXPECT_NONFATAL_FAILURE(s.run(), "the program ended with status 0");
}

TEST(Harness, LeftoversTheTestExpectsPass) {
  Scenario s;
  s.file("ADDR.DB", OneRecord());
  s.expectLeftovers();
  s.host.key(Enter).key(Esc).key(Esc).key(console::CharKey('x')).check([] {});
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.host.queued(), 2U);
}

// The output files are buffered as main.cpp makes them: a small data file
// reaches the disk in two writes, its records and then its end marker. A
// harness that shrank the buffer would run every write test on a program
// nobody uses.
TEST(Harness, WritesGoToTheDiskAsTheShippedProgramWritesThem) {
  Scenario s;
  s.file("ADDR.DB", Lines({"one", "~", "two", "~", "}", ""}));
  s.host.key(Enter).key(F(7)).type("out.db\r");
  s.host.check([&] { EXPECT_EQ(s.calls.Count(testing::FaultyCalls::Call::Write), 2); });
  s.run();
}

}  // namespace
}  // namespace quire
