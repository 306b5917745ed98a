// The frame and the status line at exact columns, and the file listing's
// layout.
#include "ui/frame.hpp"

#include <gtest/gtest.h>

#include <string>

#include "output/open_data_file.hpp"
#include "support/literals.hpp"
#include "support/scenario.hpp"
#include "top/routines.hpp"

namespace quire::ui {
namespace {

namespace literal = testing::literal;

using testing::rowText;

// Each test draws into one Program's console and reads cells back through rowText, whose columns
// are 1-based and inclusive: text(1, 1, 12) is the first twelve cells of row 1.
class FrameTest : public ::testing::Test {
 protected:
  std::string row(int r) { return rowText(p.console.grid(), r); }
  std::string text(int r, int first, int last) { return rowText(p.console.grid(), r, first, last); }

  testing::ScriptedHost host;
  testing::TestDevices devices;
  Program p{host, ".", top::Routines(), devices.Get()};
};

TEST_F(FrameTest, StatusLineColumns) {
  p.store.dataFileName = "ADDR    .DB ";
  p.store.totalRecords = 57;
  p.store.hitCount = 12;
  // The padded name is compacted to "ADDR.DB" in a 12-column field, and the status text laid out
  // after it puts the total at columns 38 to 40 and the hit count, with a space on each side, at
  // 74 to 77.
  CompactFileName(p);
  ComposeStatusText(p);
  p.frame.promptText = prompt::Command;
  DrawFrame(p);
  EXPECT_EQ(text(1, 1, 12), "ADDR.DB     ");
  EXPECT_EQ(text(1, 22, 36), "Total Records =");
  EXPECT_EQ(text(1, 38, 40), " 57");
  EXPECT_EQ(text(1, 53, 72), "Search Records Found");
  EXPECT_EQ(text(1, 74, 77), " 12 ");
  EXPECT_EQ(p.frame.statusText.size(), 77U);
  EXPECT_EQ(row(2), std::string(79, '\xCD') + ' ');  // column 80 is never written
  EXPECT_EQ(row(24), std::string(79, '\xCD') + ' ');
  EXPECT_EQ(row(25).substr(0, 78), literal::CommandPrompt);
  EXPECT_EQ(p.console.grid().at(1, 1).foreground, literal::Yellow);
  // The 78-character prompt leaves the cursor in column 79 of row 25.
  EXPECT_EQ(p.console.CursorRow(), 25);
  EXPECT_EQ(p.console.CursorColumn(), 79);
}

TEST_F(FrameTest, CompactedNamesAndLongStatusTexts) {
  struct Case {
    std::string typed;
    std::string field;
  };
  // Blanks are removed and letters are raised to upper case; short results are padded to 12
  // columns, and a longer result stays whole with no padding.
  for (const Case& c : {Case{"phone.db ", "PHONE.DB    "}, Case{"my  fi le.db", "MYFILE.DB   "},
                        Case{"verylongname.txt", "VERYLONGNAME.TXT"}}) {
    p.store.dataFileName = c.typed;
    CompactFileName(p);
    EXPECT_EQ(p.frame.fileNameField, c.field);
  }
  // A 15-character name moves everything three columns right: with two-digit
  // counts the text ends in column 80; a three-digit count runs onto row 2,
  // where the rule covers it.
  p.store.dataFileName = "ABCDEFGHIJK.DB";  // 14 characters
  p.store.dataFileName += "X";
  CompactFileName(p);
  p.store.totalRecords = 57;
  p.store.hitCount = 12;
  ComposeStatusText(p);
  DrawFrame(p);
  // With a 15-character field everything shifts three columns: the label moves from 22 to 25, and
  // the hit count from 74 to 77.
  EXPECT_EQ(text(1, 25, 39), "Total Records =");
  EXPECT_EQ(text(1, 77, 80), " 12 ");
  p.store.hitCount = 100;
  ComposeStatusText(p);
  DrawFrame(p);
  // " 100" fills columns 77 to 80; the trailing space that follows it has no room left on row 1.
  EXPECT_EQ(text(1, 77, 80), " 100");
  EXPECT_EQ(row(2), std::string(79, '\xCD') + ' ');
}

// A total of 100 takes one column more than 57, so the hit count starts at column 75. The first
// draw writes " 100 " over 75 to 79; the second writes only " 5 " over 75 to 77, and nothing
// clears 78 and 79.
TEST_F(FrameTest, AShorterStatusTextLeavesTheOldTailVisible) {
  p.store.dataFileName = "ADDR    .DB ";
  CompactFileName(p);
  p.store.totalRecords = 100;
  p.store.hitCount = 100;
  ComposeStatusText(p);
  DrawFrame(p);
  p.store.hitCount = 5;
  ComposeStatusText(p);
  DrawFrame(p);
  EXPECT_EQ(text(1, 75, 79), " 5 0 ");  // the tail of " 100 " stays
}

// Whatever viewport was set before, DrawFrame ends with rows 1 to 25 as the viewport.
TEST_F(FrameTest, DrawFrameLeavesTheWholeScreenAsViewport) {
  p.console.SetViewport(2, 24);
  DrawFrame(p);
  EXPECT_EQ(p.console.viewportTop(), 1);
  EXPECT_EQ(p.console.viewportBottom(), 25);
}

// Each listing gets a fresh Program over the scenario directory, so no earlier listing is left in
// the grid.
class ListingTest : public ::testing::Test {
 protected:
  // Lists the scenario directory into a fresh console from row 4.
  bool list(const char* pattern) {
    p = std::make_unique<Program>(s.host, s.directory(), top::Routines(), devices.Get());
    p->console.SetViewport(3, 23);
    p->console.ClearViewport();
    // The empty line moves output down one row inside the rows 3 to 23 viewport.
    p->console.WriteLine("");
    // The result is FileListing's own: true here when a file matched, false when none did.
    return output::FileListing(*p, pattern);
  }
  std::string row(int r) { return rowText(p->console.grid(), r); }

  testing::Scenario s;
  testing::TestDevices devices;
  std::unique_ptr<Program> p;
};

TEST_F(ListingTest, FourCellsToALineThenAnEmptyLineThenTheFreeBytes) {
  // Only the four .DB names show up in the cells; notes.txt and .hidden.db do not, and the
  // pattern's trailing blank is accepted.
  for (const char* name : {"A.DB", "B.DB", "C.DB", "D.DB", "notes.txt", ".hidden.db"}) {
    s.file(name, "");
  }
  ASSERT_TRUE(list("*.DB "));
  EXPECT_EQ(row(4).substr(0, s.directory().string().size()), s.directory().string());
  // Each cell is 18 columns: the name padded to 8, then the dot and extension padded to 10. Four
  // cells fill 72 columns, with a blank in column 73.
  EXPECT_EQ(row(5).substr(0, 73),
            "A       .DB       B       .DB       C       .DB       D       .DB        ");
  EXPECT_EQ(row(6), std::string(80, ' '));
  EXPECT_NE(row(7).find(" Bytes free"), std::string::npos);
  EXPECT_EQ(row(7)[0], ' ');
}

TEST_F(ListingTest, DirectoriesLongNamesAndWrapping) {
  std::filesystem::create_directory(s.directory() / "OLD.DB");
  for (const char* name : {"ADDR.DB", "customers.db", "E.DB", "F.DB", "G.DB"}) {
    s.file(name, "");
  }
  ASSERT_TRUE(list("*.DB"));
  EXPECT_EQ(row(5).substr(0, 18), "ADDR    .DB       ");
  // The long name takes 19 columns, which pushes E to column 37 and F to column 55; G and the OLD
  // directory, marked <DIR>, wrap onto row 6.
  EXPECT_EQ(row(5).substr(18, 19), "customers.db       ");  // a long name stays whole
  EXPECT_EQ(row(5).substr(55, 18), "F       .DB       ");
  EXPECT_EQ(row(6).substr(0, 36), "G       .DB       OLD     .DB <DIR> ");
  EXPECT_NE(row(7).find("Bytes free"), std::string::npos);
}

TEST_F(ListingTest, NoMatchShowsOnlyTheDirectoryLine) {
  s.file("notes.txt", "");
  EXPECT_FALSE(list("*.DB "));
  EXPECT_EQ(row(4).substr(0, s.directory().string().size()), s.directory().string());
  // With nothing matched, nothing at all follows the directory line, not even the free-bytes line.
  EXPECT_EQ(row(5), std::string(80, ' '));
}

}  // namespace
}  // namespace quire::ui
