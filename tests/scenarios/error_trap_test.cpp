// The error trap's messages and ways back, and the trap keys it holds while
// it waits.
#include "errors/error_trap.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/literals.hpp"
#include "support/scenario.hpp"
#include "ui/frame.hpp"

namespace quire::errors {
namespace {

namespace literal = testing::literal;

using testing::Enter;
using testing::Esc;
using testing::F;
using testing::Lines;
using testing::PgDn;
using testing::Scenario;
using testing::ScriptedHost;

const std::string TwoRecords = Lines({"first", "~", "second", "~", "}", ""});

constexpr console::KeyPress AnyKey = console::charKey('x');

TEST(ErrorTrap, GenericFailureShowsItsPlaceWaitsAndOpensTheViewer) {
  Scenario s;
  s.file("ADDR.DB", TwoRecords);
  s.host.key(Enter).key(PgDn).check([&] { ErrorTrap(*s.program, place::CreateOutputFile); });
  s.host.check([&] {
    EXPECT_EQ(s.text(10, 18, 38), "ERROR in Line  17065 ");
    EXPECT_EQ(s.text(12, 1, 57), literal::ContinueLine);
    EXPECT_EQ(s.cell(12, 1).foreground, literal::LightGreen);
  });
  s.host.key(AnyKey).check([&] {
    EXPECT_EQ(s.text(3, 1, 5), "first");  // the viewer, at position 1 again
    EXPECT_EQ(s.row(10), std::string(80, ' '));
    EXPECT_EQ(s.text(25, 74, 76), " 1 ");
  });
  s.run();
  EXPECT_EQ(s.host.queued(), 0U);
}

TEST(ErrorTrap, TrapKeysWaitUntilTheTrapHasGoneOn) {
  Scenario s;
  s.file("ADDR.DB", TwoRecords);
  s.host.key(Enter).check([&] { ErrorTrap(*s.program, place::PrintLine); });
  // F2 does not end the wait; it runs as soon as the trap has gone on.
  s.host.key(F(2)).check([&] {
    EXPECT_EQ(s.text(10, 18, 41), literal::PrinterNotReady);
    EXPECT_TRUE(s.program->console.trapPending(2));
  });
  s.host.key(AnyKey).check([&] { EXPECT_EQ(s.text(25, 1, 20), "DATA File to Load ? "); });
  s.run();
  EXPECT_EQ(s.host.queued(), 0U);
}

TEST(ErrorTrap, RestartForgetsTrapKeysPressedDuringTheWait) {
  Scenario s;
  s.file("ADDR.DB", TwoRecords);
  s.host.key(Enter).key(F(2)).type("missing\r");
  s.host.key(Esc, ScriptedHost::whenRowShows(12, "Press Any Key")).key(AnyKey);
  s.host.check([&] {
    EXPECT_EQ(s.starts(), 2);
    EXPECT_EQ(s.text(25, 1, 20), "DATA File to Load ? ");
  });
  EXPECT_EQ(s.run(), std::nullopt);  // Esc neither ended the wait nor the program
  EXPECT_EQ(s.host.queued(), 0U);
}

TEST(ErrorTrap, AtStartUpEscIsAnOrdinaryKeyThatEndsTheWait) {
  Scenario s;
  s.host.type("missing\r");
  s.host.key(Esc, ScriptedHost::whenRowShows(12, "Press Any Key"));
  s.host.check([&] { EXPECT_EQ(s.starts(), 2); });
  s.run();
  EXPECT_EQ(s.host.queued(), 0U);
}

TEST(ErrorTrap, FailuresWithNoWayBackEndTheProgram) {
  testing::ScriptedHost host;
  Program p{host, "."};
  EXPECT_THROW(ErrorTrap(p, place::OpenDataFile), FatalFailure);  // not installed yet
  InstallErrorTrap(p);
  p.errors.active = true;  // handling another failure
  EXPECT_THROW(ErrorTrap(p, place::ReadDataLine), FatalFailure);
}

TEST(ErrorTrap, AnIllegalConsoleCallIsAFailureLikeAnyOther) {
  testing::ScriptedHost host;
  Program p{host, "."};
  InstallErrorTrap(p);
  p.console.ResetViewport();
  host.key(AnyKey, ScriptedHost::whenRowShows(12, "Press Any Key"));
  EXPECT_THROW(p.console.PlaceCursor(26, 1), Unwind);  // shown, a key, then the viewer
  EXPECT_EQ(testing::rowText(host.lastScreen(), 10, 18, 34), "ERROR in Line  1 ");
}

}  // namespace
}  // namespace quire::errors
