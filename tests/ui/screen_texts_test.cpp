// Every prompt text of the frame as row 25 shows it, compared with the text
// written out here in full, with the columns of its fields; and the title
// banner. The program's constants are only the input: the expected side is
// always the literal.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/literals.hpp"
#include "support/scenario.hpp"
#include "support/scripted_host.hpp"
#include "top/routines.hpp"
#include "ui/frame.hpp"

namespace quire::ui {
namespace {

namespace literal = testing::literal;
using testing::rowText;

// One piece of text expected at 1-based, inclusive columns of row 25.
struct Field {
  std::string_view text;
  int first;
  int last;
};

// The program's own constant is only drawn; the literal is what the drawn row is compared with.
struct PromptCase {
  const char* name;
  std::string_view shown;     // what the program puts on row 25
  std::string_view expected;  // all 78 characters
  std::vector<Field> fields;
};

TEST(ScreenTexts, EveryPromptTextWithItsFieldColumns) {
  const std::vector<PromptCase> cases = {
      {"command prompt",
       prompt::Command,
       "Command ?                         F1 - Help                     Esc to EXIT   ",
       {{"Command ?", 1, 9}, {"F1 - Help", 35, 43}, {"Esc to EXIT", 65, 75}}},
      {"choosing a data file",
       prompt::ChooseDataFile,
       "DATA File to Load                                        Search Record No.    ",
       {{"DATA File to Load", 1, 17}, {"Search Record No.", 58, 74}}},
      {"search all records",
       prompt::SearchAll,
       " SEARCH                                                         Record No.    ",
       {{"SEARCH", 2, 7}, {"Record No.", 65, 74}}},
      {"search within hits",
       prompt::SearchWithin,
       " 2nd SEARCH                                                     Record No.    ",
       {{"2nd SEARCH", 2, 11}, {"Record No.", 65, 74}}},
      {"keyword search",
       prompt::Keyword,
       " Keyword                                                                      ",
       {{"Keyword", 2, 8}}},
      {"viewer on the hits",
       prompt::ShowHits,
       "Show Records -     PgDn or PgUp - F1 for Command menu   Search Record No.     ",
       {{"Show Records -", 1, 14}, {"PgDn or PgUp", 20, 31}, {"Search Record No.", 57, 73}}},
      {"viewer on all records",
       prompt::ShowAll,
       " ALL Records -     PgDn or PgUp - F1 for Command menu   Search Record No.     ",
       {{"ALL Records -", 2, 14}, {"PgDn or PgUp", 20, 31}, {"Search Record No.", 57, 73}}},
      {"viewer after a hit was removed",
       prompt::AfterRemoval,
       "Show Records -     PgDn or PgUp - F1 for Command menu    Search Record No.    ",
       {{"F1 for Command menu", 35, 53}, {"Search Record No.", 58, 74}}},
      {"asking for the file to write",
       prompt::NewFileName,
       "Input NEW FILENAME                                                            ",
       {{"Input NEW FILENAME", 1, 18}}},
      {"writing hits",
       prompt::Writing,
       "WRITING .......                                          Search Record No.    ",
       {{"WRITING .......", 1, 15}, {"Search Record No.", 58, 74}}},
      {"printing hits",
       prompt::Printing,
       "PRINTING .......                                          Search Record No.   ",
       {{"PRINTING .......", 1, 16}, {"Search Record No.", 59, 75}}},
      {"help",
       prompt::Help,
       "Command ?                                                 F1 or Esc to EXIT   ",
       {{"F1 or Esc to EXIT", 59, 75}}},
  };
  // Each case gets a new Program, because a shorter text drawn over a longer one leaves the old
  // tail visible.
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Checking the literal's length first makes a miscounted literal fail here, instead of showing
    // up as a confusing row mismatch.
    ASSERT_EQ(c.expected.size(), 78U);
    testing::ScriptedHost host;
    testing::TestDevices devices;
    Program p{host, ".", top::Routines(), devices.Get()};
    // A fixed status text lets row 1 be checked the same way in every case.
    p.frame.statusText = "status";
    p.frame.promptText = c.shown;
    DrawFrame(p);
    EXPECT_EQ(rowText(p.console.grid(), 25, 1, 78), c.expected);
    EXPECT_EQ(rowText(p.console.grid(), 25, 79, 80), "  ");  // ends before column 79: no scroll
    EXPECT_EQ(rowText(p.console.grid(), 1, 1, 6), "status");
    EXPECT_EQ(p.console.grid().at(25, 1).foreground, literal::Yellow);
    for (const Field& f : c.fields) {
      EXPECT_EQ(rowText(p.console.grid(), 25, f.first, f.last), f.text) << f.text;
    }
  }
}

TEST(ScreenTexts, TitleBannerRuleAndTheSharedLiterals) {
  testing::ScriptedHost host;
  testing::TestDevices devices;
  Program p{host, ".", top::Routines(), devices.Get()};
  // The 79-character banner serves as both texts, so it reaches column 79 on row 1 and on row 25,
  // unlike the 78-column prompts.
  p.frame.statusText = TitleBanner;
  p.frame.promptText = TitleBanner;
  DrawFrame(p);
  const std::string banner =
      "                     QUIRE  -  Free-Form Card File Browser                     ";
  ASSERT_EQ(banner.size(), 79U);
  EXPECT_EQ(rowText(p.console.grid(), 1, 1, 79), banner);
  EXPECT_EQ(rowText(p.console.grid(), 25, 1, 79), banner);
  EXPECT_EQ(rowText(p.console.grid(), 2, 1, 79), std::string(79, '\xCD'));
  EXPECT_EQ(rowText(p.console.grid(), 24, 1, 79), std::string(79, '\xCD'));
  // The catalogue the other tests compare with is itself as long as it must be.
  EXPECT_EQ(literal::TitleBanner, banner);
  EXPECT_EQ(literal::Rule, std::string(79, '\xCD'));
  // The other tests compare drawn rows with these literals, so their lengths are pinned here: a
  // literal that is too short or too long would make those comparisons test the wrong columns.
  EXPECT_EQ(literal::MissingFile.size(), 25U);
  EXPECT_EQ(literal::PrinterNotReady.size(), 24U);
  EXPECT_EQ(literal::ContinueLine.size(), 57U);
  EXPECT_EQ(literal::NotFoundNotice.size(), 53U);
  EXPECT_EQ(literal::NoRecordBanner.size(), 65U);
}

}  // namespace
}  // namespace quire::ui
