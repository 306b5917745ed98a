// Whole runs from start-up to browsing: choosing the data file, paging,
// the command prompt and quitting, F2, and failures with their ways back.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "errors/error_trap.hpp"
#include "support/literals.hpp"
#include "support/scenario.hpp"
#include "ui/frame.hpp"

namespace quire {
namespace {

namespace literal = testing::literal;

using testing::CapsEsc;
using testing::Enter;
using testing::Esc;
using testing::F;
using testing::Lines;
using testing::PgDn;
using testing::PgUp;
using testing::rowText;
using testing::Scenario;
using testing::ScriptedHost;

const std::string ThreeRecords = Lines({"Alpha Smith", "1 First St", "{friend", "~",  //
                                        "Bravo Jones", "`hidden note", "~",           //
                                        "Charlie Brown", "~", "}", ""});

class Browsing : public ::testing::Test {
 protected:
  void SetUp() override { s.file("ADDR.DB", ThreeRecords); }
  Scenario s;
};

TEST_F(Browsing, EmptyAnswerAtStartUpLoadsAddrDbAndShowsRecordOne) {
  // The question comes first, under the listing of the directory.
  s.host.check([this] {
    EXPECT_EQ(s.text(25, 1, 20), "DATA File to Load ? ");
    EXPECT_EQ(s.row(4).substr(0, s.directory().string().size()), s.directory().string());
    EXPECT_EQ(s.text(5, 1, 18), "ADDR    .DB       ");
    EXPECT_NE(s.row(6).find("Bytes free"), std::string::npos);
    EXPECT_EQ(s.text(1, 1, 41), "ADDR.DB              Total Records =  0  ");
  });
  s.host.key(Enter);
  EXPECT_EQ(s.run(), std::nullopt);

  EXPECT_EQ(s.text(1, 1, 12), "ADDR.DB     ");
  EXPECT_EQ(s.text(1, 22, 41), "Total Records =  3  ");
  EXPECT_EQ(s.text(3, 1, 13), "Alpha Smith  ");
  EXPECT_EQ(s.text(4, 1, 10), "1 First St");
  EXPECT_EQ(s.row(5), std::string(80, ' '));  // the keyword line takes no row
  EXPECT_EQ(s.text(25, 1, 73), std::string(literal::ShowAllPrompt).substr(0, 73));
  EXPECT_EQ(s.text(25, 74, 76), " 1 ");
  EXPECT_EQ(s.cell(25, 75).foreground, literal::LightMagenta);
  EXPECT_EQ(s.cell(3, 1).foreground, literal::LightGreen);
  EXPECT_EQ(s.cell(2, 1).character, U'\u2550');
}

TEST_F(Browsing, PagingWrapsAroundAtBothEnds) {
  const auto shows = [this](std::string first, std::string position) {
    s.host.check([this, first, position] {
      EXPECT_EQ(s.text(3, 1, static_cast<int>(first.size())), first);
      EXPECT_EQ(s.text(25, 74, 76), position);
    });
  };
  s.host.key(Enter).key(PgUp);
  shows("Charlie Brown", " 3 ");
  s.host.key(PgDn);
  shows("Alpha Smith", " 1 ");
  s.host.key(PgDn);
  shows("Bravo Jones", " 2 ");
  s.host.check([this] { EXPECT_EQ(s.row(4), std::string(80, ' ')); });  // hidden line: no row
  EXPECT_EQ(s.run(), std::nullopt);
  EXPECT_EQ(s.host.queued(), 0U);
}

TEST_F(Browsing, EscToTheCommandPromptThenEscQuits) {
  s.host.key(Enter).key(PgDn).key(Esc).check([this] {
    EXPECT_EQ(s.row(25).substr(0, 78), literal::CommandPrompt);
    EXPECT_EQ(s.text(3, 1, 11), "Bravo Jones");  // the record stays under the prompt
    EXPECT_EQ(s.host.lastCursor().column, 10);
  });
  s.host.key(Esc);
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.text(25, 10, 19), "ESC       ");
}

TEST_F(Browsing, CapsEscQuitsWithOneMoreWord) {
  s.host.key(Enter).key(CapsEsc).key(CapsEsc);
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.text(25, 10, 29), "Esc       ESC       ");
}

TEST_F(Browsing, EscWithNumLockOnQuitsLikeEscWithItOff) {
  s.host.key(Enter).key(Esc).key(console::EscKey(console::shift::NumLock));
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.text(25, 10, 19), "ESC       ");
}

TEST_F(Browsing, F2WithAnEmptyAnswerKeepsTheDataLoaded) {
  s.host.key(Enter).key(PgDn).key(F(2)).key(Enter);
  s.run();
  EXPECT_EQ(s.program->store.totalRecords, 3);
  EXPECT_EQ(s.text(3, 1, 11), "Alpha Smith");
  EXPECT_EQ(s.text(25, 74, 76), " 1 ");
}

TEST_F(Browsing, F2NamingAMissingFileRestartsAtTheQuestion) {
  s.host.key(Enter).key(F(2)).type("nothere\r");
  s.host.key(console::CharKey('x'), ScriptedHost::whenRowShows(12, "Press Any Key"));
  s.run();
  bool messageShown = false;
  for (const console::Grid& screen : s.host.screens()) {
    if (rowText(screen, 10, 18, 42) == literal::MissingFile &&
        rowText(screen, 12, 1, 57) == literal::ContinueLine) {
      messageShown = true;
    }
  }
  EXPECT_TRUE(messageShown);
  EXPECT_EQ(s.starts(), 2);
  EXPECT_EQ(s.program->store.dataFileName, "ADDR    .DB ");
  EXPECT_EQ(s.program->store.totalRecords, 0);
  EXPECT_EQ(s.text(25, 1, 20), "DATA File to Load ? ");
  EXPECT_EQ(s.text(1, 1, 41), "ADDR.DB              Total Records =  0  ");
}

TEST_F(Browsing, ADirectoryNamedAsTheDataFileCannotBeOpened) {
  std::filesystem::create_directory(s.directory() / "CARDS.DB");
  s.host.type("cards\r");
  s.host.key(console::CharKey('x'), ScriptedHost::whenRowShows(12, "Press Any Key"));
  s.run();
  EXPECT_EQ(s.starts(), 2);
  EXPECT_EQ(s.text(25, 1, 20), "DATA File to Load ? ");
}

TEST_F(Browsing, NoDataFilesStillAsksTheQuestion) {
  std::filesystem::remove(s.directory() / "ADDR.DB");
  s.run();
  EXPECT_EQ(s.text(10, 18, 42), literal::MissingFile);
  EXPECT_EQ(s.text(25, 1, 20), "DATA File to Load ? ");
  EXPECT_EQ(s.starts(), 1);
}

TEST_F(Browsing, DataFileWithoutFileEndLoadsAllItsRecords) {
  s.file("OPEN.DB", Lines({"one", "~", "two", "~"}));
  s.host.type("open\r");
  s.run();
  EXPECT_EQ(s.program->store.totalRecords, 3);  // the read behind "~" adds an empty record
  EXPECT_EQ(s.text(1, 1, 12), "OPEN.DB     ");
  EXPECT_EQ(s.text(3, 1, 3), "one");
}

// Card files of numbered one-line records, for loads long enough to be cut.
std::string NumberedRecords(const std::string& word, int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += Lines({word + " " + std::to_string(i), "~"});
  }
  return text + Lines({"}", ""});
}

// True while the program is half-way through loading the file whose name
// field is `field`: the record counter at `record`, the total not yet set.
ScriptedHost::Condition LoadingRecord(const Scenario& s, std::string field, int record) {
  return [&s, field = std::move(field), record](const ScriptedHost&) {
    const Program& p = *s.program;
    return p.frame.fileNameField == field && p.store.totalRecords == 0 &&
           p.viewer.viewPosition == record;
  };
}

TEST_F(Browsing, EscDuringAnF2LoadAbandonsItAndTheNextLoadWorks) {
  s.file("BIG.DB", NumberedRecords("record", 100));
  // F2 from the viewer: the load runs under the viewer's bindings, so Esc
  // leaves it for the command prompt.
  s.host.key(Enter).key(F(2)).type("big\r");
  s.host.key(Esc, LoadingRecord(s, "BIG.DB      ", 50));
  s.host.check([this] {
    EXPECT_EQ(s.row(25).substr(0, 78), literal::CommandPrompt);
    EXPECT_EQ(s.program->store.totalRecords, 0);
    EXPECT_EQ(s.program->viewer.viewPosition, 50);  // the load's count stays behind
    EXPECT_EQ(s.program->store.records.Line(49, 1), "record 49");
    EXPECT_EQ(s.program->store.records.Line(51, 1), "");
  });
  s.host.key(F(2)).type("big\r");
  s.run();
  EXPECT_EQ(s.program->store.totalRecords, 100);
  EXPECT_EQ(s.program->store.records.Line(100, 1), "record 100");
  EXPECT_EQ(s.starts(), 1);
}

TEST_F(Browsing, F2PressedDuringItsOwnLoadActsAfterTheLoad) {
  s.file("OTHER.DB", NumberedRecords("other", 40));
  s.host.key(Enter).key(F(2)).type("other\r");
  s.host.key(F(2), LoadingRecord(s, "OTHER.DB    ", 20));
  s.host.check([this] {
    // The load ran to its end although F2 came half-way ...
    EXPECT_EQ(s.program->store.totalRecords, 40);
    EXPECT_EQ(s.program->store.records.Line(40, 1), "other 40");
    EXPECT_EQ(s.text(1, 1, 12), "OTHER.DB    ");
    EXPECT_EQ(s.text(1, 22, 41), "Total Records =  40 ");
    // ... and then the held F2 asked for a file again.
    EXPECT_EQ(s.text(25, 1, 20), "DATA File to Load ? ");
  });
  s.run();
}

TEST_F(Browsing, PageKeyDuringAPageDrawStartsTheNextPage) {
  // Record 2 fills rows 3 to 17 once drawn.
  std::string cards = Lines({"Alpha Smith", "~", "Bravo Jones"});
  for (int i = 1; i <= 14; ++i) {
    cards += Lines({"b" + std::to_string(i)});
  }
  s.file("ADDR.DB", cards + Lines({"~", "Charlie Brown", "~", "}", ""}));
  s.host.key(Enter).key(PgDn);
  // PgDn once record 2's page has begun: its first rows drawn, row 10 not yet.
  s.host.key(PgDn, [this](const ScriptedHost&) {
    const console::Grid& grid = s.program->console.grid();
    return rowText(grid, 3, 1, 11) == "Bravo Jones" && rowText(grid, 10, 1, 3) == "   ";
  });
  // What the model holds as the page of record 3 begins: the half-drawn page.
  std::vector<std::string> atNextPage;
  s.host.key(console::ScanKey(console::scan::Home), [this, &atNextPage](const ScriptedHost&) {
    if (s.program->viewer.viewPosition != 3) {
      return false;
    }
    for (int row = 3; row <= 17; ++row) {
      atNextPage.push_back(s.row(row).substr(0, 11));
    }
    return true;
  });
  s.run();
  ASSERT_EQ(atNextPage.size(), 15U);
  EXPECT_EQ(atNextPage.front(), "Bravo Jones");
  EXPECT_EQ(atNextPage.at(7), std::string(11, ' '));  // row 10: never drawn
  EXPECT_EQ(atNextPage.back(), std::string(11, ' '));
  for (const console::Grid& screen : s.host.screens()) {  // nor shown complete
    EXPECT_NE(rowText(screen, 17, 1, 3), "b14");
  }
  EXPECT_EQ(s.text(3, 1, 13), "Charlie Brown");
  EXPECT_EQ(s.row(4), std::string(80, ' '));
  EXPECT_EQ(s.text(25, 74, 76), " 3 ");
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

// F2 runs under the bindings of the state it was pressed in: Esc typed
// during its question acts after Enter, as it would in that state.
TEST(F2Bindings, EscDuringTheQuestionActsAsInTheStateF2CameFrom) {
  struct Case {
    std::vector<console::KeyPress> before;  // keys that lead to the state
    std::optional<int> status;              // the program ended, or waits
    std::string row25;
  };
  const std::vector<Case> cases = {
      {{testing::Esc}, 0, ""},                                     // command prompt: quit
      {{}, std::nullopt, "Command ?"},                             // viewer: back to the prompt
      {{testing::F(1)}, std::nullopt, " ALL Records -     PgDn"},  // help: back to the page
  };
  for (const Case& c : cases) {
    Scenario s;
    s.file("ADDR.DB", ThreeRecords);
    s.host.key(Enter);
    for (const auto& k : c.before) {
      s.host.key(k);
    }
    s.host.key(F(2)).key(Esc).type("zz\r");
    EXPECT_EQ(s.run(), c.status);
    EXPECT_EQ(s.program->store.dataFileName, "ADDR    .DB ");  // nothing was loaded
    if (c.status) {
      EXPECT_EQ(s.text(25, 19, 32), "? zzESC       ");  // written at the cursor
    } else {
      EXPECT_EQ(s.row(25).substr(0, c.row25.size()), c.row25);
    }
  }
}

TEST(F2Listing, NoDataFilesLeftShowsTheMessageAndAsksAllTheSame) {
  Scenario s;
  s.file("ADDR.DB", ThreeRecords);
  s.host.key(Enter).check([&] { std::filesystem::remove(s.directory() / "ADDR.DB"); });
  s.host.key(F(2)).check([&] {
    EXPECT_EQ(s.text(10, 18, 42), literal::MissingFile);
    EXPECT_EQ(s.text(25, 1, 20), "DATA File to Load ? ");
    EXPECT_EQ(s.text(1, 22, 39), "Total Records =  3");
  });
  s.run();
  EXPECT_EQ(s.host.queued(), 0U);
}

}  // namespace
}  // namespace quire
