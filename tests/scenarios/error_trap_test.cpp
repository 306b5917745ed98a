// The error trap's messages and ways back, and the trap keys it holds while
// it waits.
#include "errors/error_trap.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/literals.hpp"
#include "support/scenario.hpp"
#include "top/routines.hpp"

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

// Two records and the end marker, each line closed by CR LF.
constexpr std::string_view TwoRecords = "first\r\n~\r\nsecond\r\n~\r\n}\r\n\r\n";

constexpr console::KeyPress AnyKey = console::CharKey('x');

TEST(ErrorTrap, GenericFailureShowsItsPlaceWaitsAndOpensTheViewer) {
  Scenario s;
  s.file("ADDR.DB", TwoRecords);
  s.host.key(Enter).key(PgDn).check([&] { ErrorTrapLeaves(*s.program, place::CreateOutputFile); });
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
  s.host.key(Enter).check([&] { ErrorTrapLeaves(*s.program, place::PrintLine); });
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
  testing::TestDevices devices;
  Program p{host, ".", top::Routines(), devices.Get()};
  EXPECT_THROW(ErrorTrapLeaves(p, place::OpenDataFile), FatalFailure);  // not installed yet
  InstallErrorTrap(p);
  // Each entry takes only the places whose way back it knows.
  EXPECT_THROW(ErrorTrapLeaves(p, place::ReadDataLine), FatalFailure);
  EXPECT_THROW(ErrorTrapGoesOn(p, place::PrintLine), FatalFailure);
  p.errors.active = true;  // handling another failure
  EXPECT_THROW(ErrorTrapGoesOn(p, place::ReadDataLine), FatalFailure);
}

TEST(ErrorTrap, AnIllegalConsoleCallIsAFailureLikeAnyOther) {
  testing::ScriptedHost host;
  testing::TestDevices devices;
  Program p{host, ".", top::Routines(), devices.Get()};
  InstallErrorTrap(p);
  p.console.ResetViewport();
  host.key(AnyKey, ScriptedHost::whenRowShows(12, "Press Any Key"));
  EXPECT_THROW(p.console.PlaceCursor(26, 1), Unwind);  // shown, a key, then the viewer
  EXPECT_EQ(testing::rowText(host.lastScreen(), 10, 18, 34), "ERROR in Line  1 ");
}

}  // namespace
}  // namespace quire::errors

namespace quire::errors {
namespace {

// --- Place by place ------------------------------------------------------------

// Where the program goes on after the trap.
enum class WayBack : std::uint8_t {
  Restart,         // after a key: start-up again, the data-file question
  ViewerAfterKey,  // after a key: the viewer at position 1
  LoadEnd,         // at once: the load's end step, then the viewer
  Question,        // at once: the data-file question
  NameQuestion,    // at once: the question for the name of the file to write
  Caller,          // at once: back into the work that failed
};

struct PlaceCase {
  const char* name;
  std::function<void(Scenario&)> drive;  // from start-up to the failure
  std::string_view row10;                // from column 18, as the user sees it
  int color;                             // of row 10, column 18
  bool waits;                            // the pause line on row 12, a key
  WayBack way;
  std::function<void(const Scenario&)> after;  // what the way back shows
};

// The first screen whose row 10 shows the trap's text.
const console::Grid* TrapScreen(const Scenario& s, std::string_view row10) {
  for (const console::Grid& screen : s.host.screens()) {
    if (testing::rowText(screen, 10, 18, 17 + static_cast<int>(row10.size())) == row10) {
      return &screen;
    }
  }
  return nullptr;
}

// Makes the viewer's status composition fail in this run, as an exhausted
// memory would.
void FailStatusComposition(Program& p) {
  p.devices.composeViewerStatus = [](Program&) { throw std::bad_alloc(); };
}

void RunPlaceCase(const PlaceCase& c) {
  SCOPED_TRACE(c.name);
  Scenario s;
  s.file("ADDR.DB", TwoRecords);
  c.drive(s);
  if (c.waits) {
    s.host.key(AnyKey, ScriptedHost::whenRowShows(12, "Press Any Key"));
  }
  EXPECT_EQ(s.run(), std::nullopt);
  const console::Grid* trap = TrapScreen(s, c.row10);
  ASSERT_NE(trap, nullptr) << "row 10 never showed the text";
  EXPECT_EQ(trap->at(10, 18).foreground, c.color);
  EXPECT_EQ(testing::rowText(*trap, 12, 1, 57) == literal::ContinueLine, c.waits);
  if (c.waits) {
    EXPECT_EQ(trap->at(12, 1).foreground, literal::LightGreen);
  }
  EXPECT_EQ(s.starts(), c.way == WayBack::Restart ? 2 : 1);
  switch (c.way) {
    case WayBack::Restart:
    case WayBack::Question:
      EXPECT_EQ(s.text(25, 1, 20), "DATA File to Load ? ");
      break;
    case WayBack::NameQuestion:
      EXPECT_EQ(s.text(25, 1, 22), "Input NEW FILENAME  ? ");
      break;
    case WayBack::ViewerAfterKey:
    case WayBack::LoadEnd:
    case WayBack::Caller:
      EXPECT_EQ(s.row(10), std::string(80, ' '));  // cleared by the page
      EXPECT_EQ(s.text(25, 74, 76), " 1 ");
      break;
  }
  if (c.after) {
    c.after(s);
  }
}

void AtTheViewer(Scenario& s, int place) {
  s.host.key(Enter).key(PgDn).check([&s, place] { ErrorTrapLeaves(*s.program, place); });
}

std::string WithLoad(std::string_view answer) {
  return std::string(answer) + "\r";
}

// The five places whose way back is the next step of the interrupted work,
// each driven from start-up to its failure.
void LoadPastALastEndLine(Scenario& s) {  // 2050
  s.file("OPEN.DB", Lines({"one", "~", "two", "~"}));
  s.host.type(WithLoad("open"));
}

void LoadPastTheTextMemory(Scenario& s) {  // 2070
  // Two lines of 34 MiB: the second passes the 64 MiB a load may hold.
  const std::string big(std::size_t{34} << 20, 'a');
  s.file("HUGE.DB", Lines({"small", "~", big, big, "~", "}"}));
  s.host.type(WithLoad("huge"));
}

void ListDataFilesWithNoneLeft(Scenario& s) {  // 12012
  s.host.key(Enter).check([&s] { std::filesystem::remove(s.directory() / "ADDR.DB"); });
  s.host.key(F(2));
}

void ComposeViewerTextsFailing(Scenario& s) {  // 15955
  s.host.key(Enter).key(Esc).check([&s] {
    s.program->store.hitCount = 7;  // would show if the status text were composed
    FailStatusComposition(*s.program);
  });
  s.host.key(F(5));
}

void ListOutputFilesWithNoneLeft(Scenario& s) {  // 17025
  s.host.key(Enter).check([&s] { std::filesystem::remove(s.directory() / "ADDR.DB"); });
  s.host.key(F(7));
}

TEST(ErrorTrapPlaces, MessageColourPauseLineAndWayBack) {
  const auto firstOnRow3 = [](const Scenario& s) { EXPECT_EQ(s.text(3, 1, 5), "first"); };
  const std::vector<PlaceCase> cases = {
      {"2035 opening the data file",
       [](Scenario& s) { s.host.key(Enter).key(F(2)).type(WithLoad("missing")); },
       " Cant Find Data File     ", literal::LightMagenta, true, WayBack::Restart,
       [](const Scenario& s) { EXPECT_EQ(s.program->store.totalRecords, 0); }},
      {"2050 reading past a last line \"~\"", LoadPastALastEndLine, "ERROR in Line  2050 ",
       literal::LightMagenta, false, WayBack::LoadEnd,
       [](const Scenario& s) {
         EXPECT_EQ(s.program->store.totalRecords, 3);
         EXPECT_EQ(s.text(3, 1, 3), "one");
       }},
      {"2070 text memory used up", LoadPastTheTextMemory, "ERROR in Line  2070 ",
       literal::LightMagenta, false, WayBack::LoadEnd,
       [](const Scenario& s) {
         EXPECT_EQ(s.program->store.totalRecords, 1);  // the record being read is not counted
         EXPECT_EQ(s.program->store.records.Line(2, 2), "{");
         EXPECT_EQ(s.text(3, 1, 5), "small");
       }},
      {"12012 listing the data files", ListDataFilesWithNoneLeft, " Cant Find Data File     ",
       literal::LightMagenta, false, WayBack::Question, nullptr},
      {"15955 composing the viewer texts", ComposeViewerTextsFailing, "ERROR in Line  15955 ",
       literal::Yellow, false, WayBack::Caller,
       [&firstOnRow3](const Scenario& s) {
         firstOnRow3(s);
         // The texts keep what the command prompt composed.
         EXPECT_EQ(s.text(25, 1, 73), literal::CommandPrompt.substr(0, 73));
         EXPECT_EQ(s.text(1, 52, 75), "Search Records Found  0 ");
       }},
      {"17065 creating the output file", [](Scenario& s) { AtTheViewer(s, 17065); },
       "ERROR in Line  17065 ", literal::LightGreen, true, WayBack::ViewerAfterKey, firstOnRow3},
      {"17220 writing a record line", [](Scenario& s) { AtTheViewer(s, 17220); },
       "ERROR in Line  17220 ", literal::LightGreen, true, WayBack::ViewerAfterKey, firstOnRow3},
      {"18100 printing a line", [](Scenario& s) { AtTheViewer(s, 18100); },
       " Printer Not Ready      ", literal::LightMagenta, true, WayBack::ViewerAfterKey,
       firstOnRow3},
      {"20020 starting the shell", [](Scenario& s) { AtTheViewer(s, 20020); },
       "ERROR in Line  20020 ", literal::LightGreen, true, WayBack::ViewerAfterKey, firstOnRow3},
      {"1 an illegal console call",
       [](Scenario& s) {
         s.host.key(Enter).key(PgDn).check([&s] { s.program->console.PlaceCursor(26, 1); });
       },
       "ERROR in Line  1 ", literal::LightGreen, true, WayBack::ViewerAfterKey, firstOnRow3},
  };
  for (const PlaceCase& c : cases) {
    RunPlaceCase(c);
  }
}

TEST(ErrorTrapPlaces, ListingTheOutputFiles17025) {
  RunPlaceCase({"17025 listing the output files", ListOutputFilesWithNoneLeft,
                " Cant Find Data File     ", literal::LightMagenta, false, WayBack::NameQuestion,
                nullptr});
}

// After a place that goes on, the trap keys act again: F3, pressed where
// the work went on, asks for the search text. At the two questions it waits
// for the (empty) answer, as every trap key pressed during an answer does.
struct GoesOnCase {
  const char* name;
  std::function<void(Scenario&)> drive;  // from start-up to the failure
  std::string_view row10;
  bool atAQuestion;  // the work goes on at a question on row 25
};

void PrintTo(const GoesOnCase& c, std::ostream* os) {
  *os << c.name;
}

class TrapKeysAfterTheErrorTrapGoesOn : public ::testing::TestWithParam<GoesOnCase> {};

TEST_P(TrapKeysAfterTheErrorTrapGoesOn, ActAgain) {
  const GoesOnCase& c = GetParam();
  Scenario s;
  s.file("ADDR.DB", TwoRecords);
  c.drive(s);
  s.host.key(F(3));
  if (c.atAQuestion) {
    s.host.type("\r");
  }
  EXPECT_EQ(s.run(), std::nullopt);
  ASSERT_NE(TrapScreen(s, c.row10), nullptr) << "the failure never showed";
  EXPECT_FALSE(s.program->errors.active);
  EXPECT_EQ(s.text(25, 1, 13), "Search String");
}

INSTANTIATE_TEST_SUITE_P(
    Places, TrapKeysAfterTheErrorTrapGoesOn,
    ::testing::Values(GoesOnCase{"Place2050ReadingPastALastEndLine", LoadPastALastEndLine,
                                 "ERROR in Line  2050 ", false},
                      GoesOnCase{"Place2070TextMemoryUsedUp", LoadPastTheTextMemory,
                                 "ERROR in Line  2070 ", false},
                      GoesOnCase{"Place12012ListingTheDataFiles", ListDataFilesWithNoneLeft,
                                 " Cant Find Data File     ", true},
                      GoesOnCase{"Place15955ComposingTheViewerTexts", ComposeViewerTextsFailing,
                                 "ERROR in Line  15955 ", false},
                      GoesOnCase{"Place17025ListingTheOutputFiles", ListOutputFilesWithNoneLeft,
                                 " Cant Find Data File     ", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quire::errors
