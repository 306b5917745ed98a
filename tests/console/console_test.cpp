// The console model: output rule, viewport and scrolling, numbers, the
// answer editor and parser, key sorting and trap dispatch.
#include "console/console.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/answer.hpp"
#include "support/scripted_host.hpp"

namespace quire::console {
namespace {

using testing::rowText;
using testing::ScriptedHost;
using testing::ScriptEnd;

// Console is constructed on host, so host is declared first, because members are constructed in
// declaration order.
class ConsoleTest : public ::testing::Test {
 protected:
  // Marks every row with its number in column 1 ('A' for row 1 ...), so that
  // scrolling shows in which rows moved.
  void markRows() {
    // Resetting the viewport first lets PlaceCursor reach every row, which a narrower band would
    // reject. Row 24 gets 'X' and row 25 gets 'Y', the marks that later checks expect.
    con.ResetViewport();
    for (int row = 1; row <= Rows; ++row) {
      con.PlaceCursor(row, 1);
      con.WriteText(std::string(1, static_cast<char>('A' + row - 1)));
    }
  }
  [[nodiscard]] char mark(int row) const {
    return static_cast<char>(con.grid().at(row, 1).character);
  }
  [[nodiscard]] std::string row(int r) const { return rowText(con.grid(), r); }

  ScriptedHost host;
  Console con{host};
};

TEST_F(ConsoleTest, EightyCharactersOnRow25ScrollOnlyWithTheNextCharacter) {
  markRows();
  con.PlaceCursor(25, 1);
  // Eighty characters from column 1 fill row 25 exactly. The cursor reads as row 25, column 1,
  // where the next character will land once the screen scrolls, but nothing has scrolled yet.
  con.WriteText(std::string(80, 'x'));
  EXPECT_EQ(mark(1), 'A');
  EXPECT_EQ(con.CursorRow(), 25);
  EXPECT_EQ(con.CursorColumn(), 1);
  // Only this character triggers the scroll: row 1's 'A' is gone, the row of x's moves up to 24
  // and 'y' opens the fresh row 25.
  con.WriteText("y");
  EXPECT_EQ(mark(1), 'B');  // the whole screen moved up
  EXPECT_EQ(row(24), std::string(80, 'x'));
  EXPECT_EQ(con.grid().at(25, 1).character, 'y');
}

// UTF-8 text takes its cells: a wide character two, a combining mark none
// (it joins the cell before), and nothing from the text becomes a control.
TEST_F(ConsoleTest, Utf8TextTakesItsCells) {
  // width is 1, WideCell or WideRightHalf; mark is the first combining mark stored in the cell, 0
  // for none.
  struct Expect {
    int row, column;
    char32_t character;
    std::uint8_t width;
    char32_t mark;
  };
  struct Case {
    const char* what;
    int row, column;
    std::string text;
    std::vector<Expect> cells;
    int cursorRow, cursorColumn;
  };
  // Traced positions: a wide character at column 80 needs two cells, so column 80 is left blank
  // and the character lands on row 6, with the cursor at column 3. Three wide characters from
  // column 76 need six cells but only five remain, so all three move to row 6 at columns 1, 3 and
  // 5, with the cursor at 7. In the malformed-bytes case the cursor ends at column 5, four cells
  // on, though only three are checked.
  const std::vector<Case> cases = {
      {"a wide character takes two cells",
       5,
       1,
       "\u65E5x",
       {{5, 1, U'\u65E5', WideCell, 0}, {5, 2, U' ', WideRightHalf, 0}, {5, 3, U'x', 1, 0}},
       5,
       4},
      {"a wide character at column 80 moves whole to the next row",
       5,
       80,
       "\u65E5",
       {{5, 80, U' ', 1, 0}, {6, 1, U'\u65E5', WideCell, 0}, {6, 2, U' ', WideRightHalf, 0}},
       6,
       3},
      {"the room check counts cells, not characters",
       5,
       76,
       "\u65E5\u672C\u8A9E",
       {{5, 76, U' ', 1, 0}, {6, 1, U'\u65E5', WideCell, 0}, {6, 5, U'\u8A9E', WideCell, 0}},
       6,
       7},
      {"a combining mark joins the character before it",
       5,
       1,
       "e\u0301z",
       {{5, 1, U'e', 1, U'\u0301'}, {5, 2, U'z', 1, 0}},
       5,
       3},
      {"a combining mark after a wide character joins it",
       5,
       1,
       "\u65E5\u0301",
       {{5, 1, U'\u65E5', WideCell, U'\u0301'}, {5, 2, U' ', WideRightHalf, 0}},
       5,
       3},
      {"a combining mark at the start of a line is drawn on a blank",
       5,
       1,
       "\u0301a",
       {{5, 1, U' ', 1, U'\u0301'}, {5, 2, U'a', 1, 0}},
       5,
       3},
      {"C1 controls and bytes that are not UTF-8 show as U+FFFD",
       5,
       1,
       "\xc2\x9b\xff\xe2\x82",
       {{5, 1, U'\uFFFD', 1, 0}, {5, 2, U'\uFFFD', 1, 0}, {5, 3, U'\uFFFD', 1, 0}},
       5,
       5},
      {"a C0 control that is no command shows as its code page 437 glyph",
       5,
       1,
       "\x01\x1b",
       {{5, 1, U'\u263A', 1, 0}, {5, 2, U'\u2190', 1, 0}},
       5,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from the full band wiped blank, so cells left by the previous case cannot
    // satisfy the blank expectations, and rows 5 and 6 can be reached.
    con.ResetViewport();
    con.ClearViewport();
    con.PlaceCursor(c.row, c.column);
    con.WriteText(c.text, Charset::Utf8);
    for (const Expect& e : c.cells) {
      const Cell& cell = con.grid().at(e.row, e.column);
      EXPECT_EQ(cell.character, e.character) << e.row << "," << e.column;
      EXPECT_EQ(cell.width, e.width) << e.row << "," << e.column;
      EXPECT_EQ(cell.marks[0], e.mark) << e.row << "," << e.column;
    }
    EXPECT_EQ(con.CursorRow(), c.cursorRow);
    EXPECT_EQ(con.CursorColumn(), c.cursorColumn);
  }
}

// Writing over half of a wide character leaves no half behind: the other
// half becomes a blank.
TEST_F(ConsoleTest, WritingOverHalfAWideCharacterBlanksTheOtherHalf) {
  // The wide character is written anew at columns 1-2 on each pass, and then one half is
  // overwritten; other = 3 - column picks the remaining half, 2 for 1 and 1 for 2.
  for (const int column : {1, 2}) {
    SCOPED_TRACE(column);
    con.PlaceCursor(5, 1);
    con.WriteText("\u65E5", Charset::Utf8);
    con.PlaceCursor(5, column);
    con.WriteText("x");
    const int other = 3 - column;
    EXPECT_EQ(con.grid().at(5, column).character, U'x');
    EXPECT_EQ(con.grid().at(5, other).character, U' ');
    EXPECT_EQ(con.grid().at(5, 1).width, NarrowCell);
    EXPECT_EQ(con.grid().at(5, 2).width, NarrowCell);
  }
}

TEST_F(ConsoleTest, RoomCheckAndCursorPositions) {
  struct Case {
    int row, column;
    std::string text;
    int textRow, textColumn;  // where the text's first character lands
    int cursorRow, cursorColumn;
  };
  // Text that does not fit in what is left of its row moves whole to the next row, unless it is
  // longer than a full row. Ten characters at column 75 see six free columns and start on row 6,
  // while 100 characters at column 1 fill row 5 and put 20 on row 6, leaving the cursor at 21. At
  // column 71 exactly ten columns remain, so the text stays and the pending column 81 reads as
  // 6,1.
  const std::vector<Case> cases = {
      {25, 1, std::string(79, 'x'), 25, 1, 25, 80},  // nothing scrolls
      {5, 75, "0123456789", 6, 1, 6, 11},            // too long: next row first
      {5, 71, "0123456789", 5, 71, 6, 1},            // fits exactly: column 81
      {5, 1, std::string(100, 'x'), 5, 1, 6, 21},    // longer than a row from column 1
  };
  for (const Case& c : cases) {
    con.ResetViewport();
    con.ClearViewport();
    con.PlaceCursor(c.row, c.column);
    con.WriteText(c.text);
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(con.grid().at(c.textRow, c.textColumn).character, c.text[0]);
    EXPECT_EQ(con.CursorRow(), c.cursorRow);
    EXPECT_EQ(con.CursorColumn(), c.cursorColumn);
  }
}

TEST_F(ConsoleTest, CursorPastTheEndReportsTheRowTheNextCharacterTakes) {
  con.SetViewport(3, 23);
  con.PlaceCursor(23, 80);
  con.WriteText("x");
  EXPECT_EQ(con.CursorRow(), 23);  // bottom row: the advance scrolls instead
  con.PlaceCursor(25, 80);
  con.WriteText("x");
  EXPECT_EQ(con.CursorRow(), 23);  // row 25 below the band: the band's bottom row
  con.PlaceCursor(10, 80);
  con.WriteText("x");
  // From row 10 nothing scrolls, so the pending column 81 reads as row 11, column 1.
  EXPECT_EQ(con.CursorRow(), 11);
  EXPECT_EQ(con.CursorColumn(), 1);
}

TEST_F(ConsoleTest, ClearViewportBlanksTheBandAndRow25Only) {
  markRows();
  // Rows 1, 2 and 24 lie outside the band 3-23 and keep their marks; the clear blanks the band and
  // row 25 in the colours just set and homes the cursor to the band's top row, column 1.
  con.SetViewport(3, 23);
  con.SetColors(10, 1);
  con.ClearViewport();
  EXPECT_EQ(mark(1), 'A');
  EXPECT_EQ(mark(2), 'B');
  EXPECT_EQ(mark(24), 'X');
  for (int r : {3, 12, 23, 25}) {
    EXPECT_EQ(row(r), std::string(80, ' ')) << r;
  }
  EXPECT_EQ(con.grid().at(25, 80), (Cell{' ', 10, 1}));  // in the current colours
  EXPECT_EQ(con.CursorRow(), 3);
  EXPECT_EQ(con.CursorColumn(), 1);
}

TEST_F(ConsoleTest, LineAdvanceScrollsOnlyTheBand) {
  markRows();
  // With the band at rows 2-24, the advance from row 24 moves rows 3-24 up one row: row 2 takes
  // 'C', row 23 takes 'X' and row 24 comes up blank, while rows 1 and 25 keep their marks.
  con.SetViewport(2, 24);
  con.PlaceCursor(24, 1);
  con.WriteLine("");
  EXPECT_EQ(mark(1), 'A');
  EXPECT_EQ(mark(2), 'C');  // row 2 moved out
  EXPECT_EQ(mark(23), 'X');
  EXPECT_EQ(row(24), std::string(80, ' '));
  EXPECT_EQ(mark(25), 'Y');
  EXPECT_EQ(con.CursorRow(), 24);
}

TEST_F(ConsoleTest, LineAdvanceOnRow25BelowTheBandScrollsTheBand) {
  markRows();
  con.SetViewport(3, 23);
  con.PlaceCursor(25, 5);
  // Row 25 lies below the band 3-23, yet the advance after "z" scrolls the band itself: row 3
  // takes row 4's 'D', row 25 keeps 'Y' in column 1, and the cursor moves to the band's bottom
  // row.
  con.WriteLine("z");
  EXPECT_EQ(mark(3), 'D');
  EXPECT_EQ(mark(25), 'Y');
  EXPECT_EQ(con.CursorRow(), 23);
}

TEST_F(ConsoleTest, NumbersInTextAndPrintedForm) {
  // Non-negative numbers get a blank where a minus sign would go. WriteNumber adds one trailing
  // blank, so " 7 " and "-12 " take seven columns and leave the cursor at column 8.
  EXPECT_EQ(NumberText(100), " 100");
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(-12), "-12");
  EXPECT_EQ(NumberText(-32768), "-32768");
  con.ResetViewport();
  con.PlaceCursor(1, 1);
  con.WriteNumber(7);
  con.WriteNumber(-12);
  EXPECT_EQ(row(1).substr(0, 8), " 7 -12  ");
  EXPECT_EQ(con.CursorColumn(), 8);
}

TEST_F(ConsoleTest, ControlCharacters) {
  con.ResetViewport();
  con.PlaceCursor(4, 1);
  con.WriteText("\t");
  EXPECT_EQ(con.CursorColumn(), 9);
  con.WriteText("\t");
  EXPECT_EQ(con.CursorColumn(), 17);
  con.WriteText("\x07");
  EXPECT_EQ(host.bells(), 0);  // owed, sounded with the next picture
  con.Present();
  EXPECT_EQ(host.bells(), 1);
  con.WriteText("\x07\x07\x07");
  con.Present();
  con.Present();
  EXPECT_EQ(host.bells(), 2);     // one bell a screen update, however many are asked for
  con.WriteText("\x01\x08\x1b");  // shown as glyphs
  EXPECT_EQ(rowText(con.grid(), 4, 17, 19), "\x01\x08\x1b");
  // The three glyphs left the cursor at 4,20; two moves up reach row 2 and the move right reaches
  // column 21.
  con.WriteText("\x1e\x1e\x1c");  // up, up, right
  EXPECT_EQ(con.CursorRow(), 2);
  EXPECT_EQ(con.CursorColumn(), 21);
  con.PlaceCursor(7, 80);
  con.WriteText("\x1c");  // right at the row's end continues on the next row
  EXPECT_EQ(con.CursorRow(), 8);
  EXPECT_EQ(con.CursorColumn(), 1);
  con.WriteText("\x1d");  // and left goes back
  EXPECT_EQ(con.CursorRow(), 7);
  EXPECT_EQ(con.CursorColumn(), 80);
  con.PlaceCursor(25, 1);
  con.WriteText("keep");
  con.SetViewport(3, 23);
  con.PlaceCursor(10, 10);
  con.WriteText("\x0c");  // blanks the band, not row 25
  EXPECT_EQ(rowText(con.grid(), 25, 1, 4), "keep");
  EXPECT_EQ(con.CursorRow(), 3);
  // 'b' and 'c' landing in column 1 of rows 4 and 5 show that CR and LF each start a new row, and
  // \x0b returns the cursor to the band's top row 3.
  con.WriteText("a\rb\nc\x0b");
  EXPECT_EQ(con.grid().at(4, 1).character, 'b');
  EXPECT_EQ(con.grid().at(5, 1).character, 'c');
  EXPECT_EQ(con.CursorRow(), 3);
}

TEST_F(ConsoleTest, CursorMovesOnRow25FollowItsBand) {
  con.ResetViewport();  // row 25 inside the band: up and left leave it
  con.PlaceCursor(25, 5);
  con.WriteText("\x1e");
  EXPECT_EQ(con.CursorRow(), 24);
  con.PlaceCursor(25, 1);
  con.WriteText("\x1d");
  EXPECT_EQ(con.CursorRow(), 24);
  EXPECT_EQ(con.CursorColumn(), 80);
  con.SetViewport(3, 23);  // below the band: the cursor stays on row 25
  con.PlaceCursor(25, 1);
  con.WriteText("\x1e\x1d\x1f");
  EXPECT_EQ(con.CursorRow(), 25);
  EXPECT_EQ(con.CursorColumn(), 1);
}

TEST_F(ConsoleTest, IllegalCursorAndViewportCallsFailAndChangeNothing) {
  std::vector<std::string> failures;
  // The hook collects each failure message in place of an exception; the seven rejected calls
  // below must leave the cursor at 10,5 and the band at 3-23.
  con.SetFailureHook([&](std::string_view m) { failures.emplace_back(m); });
  con.SetViewport(3, 23);
  con.PlaceCursor(10, 5);
  con.PlaceCursor(2, 5);   // above the band
  con.PlaceCursor(24, 5);  // below it, not row 25
  con.PlaceCursor(10, 81);
  con.PlaceCursor(10, 0);
  // A top below the bottom, a row 0 and a row 26 are the three rejected viewports.
  con.SetViewport(5, 4);
  con.SetViewport(0, 10);
  con.SetViewport(3, 26);
  EXPECT_EQ(failures, std::vector<std::string>(7, "Illegal function call"));
  EXPECT_EQ(con.CursorRow(), 10);
  EXPECT_EQ(con.CursorColumn(), 5);
  EXPECT_EQ(con.viewportTop(), 3);
  EXPECT_EQ(con.viewportBottom(), 23);
  con.PlaceCursor(25, 80);  // row 25 is always allowed
  EXPECT_EQ(failures.size(), 7U);
  con.SetFailureHook(nullptr);
  // With no hook a failure throws std::logic_error; row 1 lies above the band.
  EXPECT_THROW(con.PlaceCursor(1, 1), std::logic_error);
}

// --- Typed answers ---------------------------------------------------------------

TEST(ParseAnswer, Table) {
  struct Case {
    std::string typed;
    std::optional<std::string> answer;
  };
  // Blanks and tabs around an unquoted answer are trimmed, and an unquoted comma makes the result
  // nullopt, a refusal. Quotes keep inner blanks and commas, a missing closing quote runs the
  // answer to the end, text after a closing quote is refused, and quotes inside unquoted text stay
  // as typed.
  const std::vector<Case> cases = {
      {"", ""},
      {"     ", ""},
      {"  Smith  ", "Smith"},
      {" \t Smith", "Smith"},
      {"Smith, John", std::nullopt},
      {"Smith,", std::nullopt},
      {"Smith,   ", std::nullopt},
      {"\"Smith, John\"", "Smith, John"},
      {"  \"  inner  \"  ", "  inner  "},
      {"\"open to the end, ok", "open to the end, ok"},
      {"\"closed\" more", std::nullopt},
      {"a \"b\" c", "a \"b\" c"},
      {"\"\"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseAnswer(c.typed), c.answer) << '[' << c.typed << ']';
  }
}

class PromptedInputTest : public ConsoleTest {
 protected:
  // Every test here starts with the whole screen as the band and the question asked at row 25,
  // column 16.
  void SetUp() override {
    con.ResetViewport();
    con.PlaceCursor(25, 16);
  }
  std::string ask() { return con.PromptedInput(); }
};

TEST_F(PromptedInputTest, AnswerTypedBehindTheQuestionMarkOnRow25) {
  host.type(" Jones \r");
  EXPECT_EQ(ask(), "Jones");
  // The question mark and a blank take columns 16 and 17, and the typed " Jones " fills 18-24,
  // leaving the cursor at 25 and hidden, while the returned answer loses its blanks.
  EXPECT_EQ(rowText(con.grid(), 25, 16, 24), "?  Jones ");
  EXPECT_EQ(con.CursorRow(), 25);
  EXPECT_EQ(con.CursorColumn(), 25);
  EXPECT_FALSE(con.cursorView().visible);
}

TEST_F(PromptedInputTest, RefusedAnswerScrollsTheWholeScreenTwice) {
  markRows();
  con.PlaceCursor(25, 16);
  // The first answer has an unquoted comma, so it is refused: "Redo from start" follows on the
  // next row and the question is asked again from column 1. Each of those two new rows scrolls the
  // screen once, which moves 'C' to row 1.
  host.type("Smith, John\r\"Smith, John\"\r");
  EXPECT_EQ(ask(), "Smith, John");
  EXPECT_EQ(mark(1), 'C');
  EXPECT_EQ(rowText(con.grid(), 23, 16, 28), "? Smith, John");
  EXPECT_EQ(rowText(con.grid(), 24, 1, 16), "Redo from start ");
  EXPECT_EQ(rowText(con.grid(), 25, 1, 16), "? \"Smith, John\" ");
}

TEST_F(PromptedInputTest, EditingKeys) {
  struct Case {
    std::vector<KeyPress> keys;
    std::string answer;
  };
  const auto text = [](std::string_view s) {
    std::vector<KeyPress> keys;
    for (char c : s) {
      keys.push_back(CharKey(static_cast<std::uint8_t>(c)));
    }
    return keys;
  };
  const auto cat = [](std::vector<std::vector<KeyPress>> parts) {
    std::vector<KeyPress> all;
    for (auto& p : parts) {
      all.insert(all.end(), p.begin(), p.end());
    }
    return all;
  };
  // Keys arrive as the host would deliver them: scan-only keys, Ctrl keys carrying the Ctrl shift
  // bit, and Backspace, Tab and Enter as a character together with its scan code.
  const KeyPress home = ScanKey(scan::Home), end = ScanKey(scan::End), left = ScanKey(scan::Left),
                 ins = ScanKey(scan::Ins), del = ScanKey(scan::Del),
                 ctrlEnd = ScanKey(scan::CtrlEnd, shift::Ctrl),
                 ctrlLeft = ScanKey(scan::CtrlLeft, shift::Ctrl),
                 ctrlRight = ScanKey(scan::CtrlRight, shift::Ctrl),
                 bs = CharKey(8, scan::Backspace), esc = EscKey(), tab = CharKey(9, scan::Tab);
  // On "one two three", two Ctrl+Left from the end or one Ctrl+Right from Home reach the 't' of
  // "two", which the X then overwrites. In the tab case the answer starts at column 18, so after
  // '"a' the cursor is at 20 and the tab adds five blanks up to the stop at 25.
  const std::vector<Case> cases = {
      {cat({text("abcd"), {home}, text("X")}), "Xbcd"},             // overwrite
      {cat({text("abcd"), {home, ins}, text("XY")}), "XYabcd"},     // insert
      {cat({text("abcd"), {home, ins, left}, text("X")}), "Xbcd"},  // a move ends insert
      {cat({text("abcd"), {left, left, bs}}), "acd"},               // backspace
      {cat({text("abcd"), {home, del}}), "bcd"},                    // delete
      {cat({text("abcd"), {left, left, ctrlEnd}}), "ab"},           // erase to the end
      {cat({text("abcd"), {esc}, text("z")}), "z"},                 // erase all
      {cat({text("one two three"), {ctrlLeft, ctrlLeft}, text("X")}), "one Xwo three"},
      {cat({text("one two three"), {home, ctrlRight}, text("X")}), "one Xwo three"},
      {cat({text("ab"), {home, end}, text("c")}), "abc"},
      {cat({text("\"a"), {tab}, text("b\"")}), "a     b"},  // blanks to column 25
  };
  for (const Case& c : cases) {
    // Each answer leaves the cursor elsewhere, so every case places it again at the question's
    // column.
    con.PlaceCursor(25, 16);
    for (const KeyPress& k : c.keys) {
      host.key(k);
    }
    host.key(CharKey(13, scan::Enter));
    EXPECT_EQ(ask(), c.answer);
  }
}

TEST_F(PromptedInputTest, EnterLeavesTheCursorBehindTheAnswer) {
  host.type("abc");
  host.key(ScanKey(scan::Home)).key(CharKey(13, scan::Enter));
  EXPECT_EQ(ask(), "abc");
  // Enter takes the cursor past the end of the answer even from Home: column 18 plus three
  // characters is 21.
  EXPECT_EQ(con.CursorColumn(), 21);
}

TEST_F(PromptedInputTest, QuestionMarkEndingInColumn80ScrollsOnlyWithTheFirstCharacter) {
  markRows();
  // The question mark and its blank fill columns 79 and 80 of row 25; the pending column 81 causes
  // a scroll only when a character is actually written.
  con.PlaceCursor(25, 79);
  host.type("\r");
  EXPECT_EQ(ask(), "");
  EXPECT_EQ(mark(1), 'A');  // an empty answer: nothing scrolled
  con.PlaceCursor(25, 79);
  // 'z' scrolls the screen once: the prompt ends up on row 24, and z opens row 25 followed by a
  // blank.
  host.type("z\r");
  EXPECT_EQ(ask(), "z");
  EXPECT_EQ(mark(1), 'B');
  EXPECT_EQ(rowText(con.grid(), 24, 79, 80), "? ");
  EXPECT_EQ(rowText(con.grid(), 25, 1, 2), "z ");
}

TEST_F(PromptedInputTest, LongAnswerWrapsAndIsLimitedTo255Characters) {
  host.type(std::string(256, 'k') + "\r");
  const std::string answer = ask();
  EXPECT_EQ(answer, std::string(255, 'k'));
  con.Present();
  EXPECT_EQ(host.bells(), 1);
  // 2 + 255 characters from column 16 of row 25: three more rows by scrolling.
  EXPECT_EQ(rowText(con.grid(), 22, 16, 18), "? k");
  // The 257 cells starting at column 16 put 65 on row 25 and 80 on each of the next two rows,
  // leaving 32 for the last row, so column 33 stays blank.
  EXPECT_EQ(rowText(con.grid(), 25, 1, 32), std::string(32, 'k'));
  EXPECT_EQ(con.grid().at(25, 33).character, ' ');
}

TEST_F(PromptedInputTest, AnAnswerScrollingPastTheTopOfAOneRowBandStaysInPlace) {
  con.SetViewport(25, 25);
  con.PlaceCursor(25, 1);
  host.type(std::string(200, 'x') + "yz\b\b\r");  // two rows scroll off the band
  EXPECT_EQ(ask(), std::string(200, 'x'));
  // "? " and 200 characters: offsets 160 to 201 are on the last row.
  EXPECT_EQ(rowText(con.grid(), 25, 1, 43), std::string(42, 'x') + ' ');
  EXPECT_EQ(con.CursorColumn(), 43);
  EXPECT_EQ(rowText(con.grid(), 24, 1, 1), " ");  // rows above the band never written
}

TEST_F(PromptedInputTest, CtrlCWritesBreakAndEndsTheProgram) {
  host.type("ab\x03");
  EXPECT_THROW(ask(), ProgramBreak);
  // The typed "ab" stays on screen with "*Break*" right behind it before ProgramBreak propagates.
  EXPECT_EQ(rowText(con.grid(), 25, 16, 26), "? ab*Break*");
}

// --- Keys and traps ----------------------------------------------------------------

TEST_F(ConsoleTest, KeysWithoutACharacterReadAsZeroThenScanCode) {
  host.key(ScanKey(scan::PgDn)).key(CharKey('x')).key(ScanKey(scan::Up));
  // A key with no character reads as two bytes, 0 and then the scan code. PollKey returns both at
  // once, while ReadKey hands out one byte per call, so Up comes as "\0" and then "\x48". An empty
  // result means nothing is waiting.
  EXPECT_EQ(con.PollKey(), std::string("\0\x51", 2));
  EXPECT_EQ(con.ReadKey(), "x");
  EXPECT_EQ(con.ReadKey(), std::string(1, '\0'));
  EXPECT_EQ(con.ReadKey(), "\x48");
  EXPECT_EQ(con.PollKey(), "");
}

class TrapTest : public ConsoleTest {
 protected:
  void SetUp() override {
    // Trap keys 15, 17 and 20 are defined here, and every trap key number is bound to a handler
    // that appends its number to ran, so tests can check which runs happened and in what order.
    con.DefineTrapKey(15, 0, scan::PgUp);
    con.DefineTrapKey(17, shift::CapsLock, scan::PgUp);
    con.DefineTrapKey(20, 0, scan::Esc);
    for (int key = 1; key <= TrapKeyCount; ++key) {
      con.BindTrap(key, [this, key] { ran.push_back(key); });
    }
  }
  void pollAll() {
    // PollTraps runs ten times, so presses that are pending or become free of a hold in between
    // get their chance to run.
    for (int i = 0; i < 10; ++i) {
      con.PollTraps();
    }
  }
  std::vector<int> ran;
};

TEST_F(TrapTest, TrapKeyDuringReadKeyWaitsUntilTheReadEnds) {
  con.EnableTrap(5);
  host.key(FunctionKey(5)).key(CharKey('X'));
  // ReadKey takes F5 off the input as a trap press, not a keystroke, and returns the next
  // character; the handler stays pending until PollTraps.
  EXPECT_EQ(con.ReadKey(), "X");
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(con.trapPending(5));
  con.PollTraps();
  EXPECT_EQ(ran, std::vector<int>{5});
}

TEST_F(TrapTest, RecognitionByKeyAloneOrByShiftStateWithNumLockLeftOut) {
  con.DefineTrapKey(19, shift::CapsLock, scan::Esc);
  for (int key : {1, 10, 11, 15, 17, 19, 20}) {
    con.EnableTrap(key);
  }
  struct Case {
    KeyPress press;
    int trap;  // 0: an ordinary keystroke
  };
  // Function keys and Up match whatever shift state comes with them, and trap 11 takes Up from the
  // keypad but not from the extended block. Trap 15, defined with no shift bits, takes PgUp from
  // every block and with Num Lock, but not with Shift. Trap 17 needs Caps Lock, with Num Lock
  // ignored, and Caps Lock with Ctrl matches neither trap. Esc behaves the same way for traps 20
  // and 19.
  const std::vector<Case> cases = {
      {FunctionKey(1, shift::Ctrl | shift::Alt | shift::CapsLock), 1},
      {FunctionKey(10, shift::Shift), 10},
      {ScanKey(scan::Up, shift::NumLock), 11},
      {ScanKey(scan::Up, 0, KeyBlock::Keypad), 11},
      {ScanKey(scan::Up, 0, KeyBlock::Extended), 0},
      {ScanKey(scan::PgUp), 15},
      {ScanKey(scan::PgUp, 0, KeyBlock::Keypad), 15},
      {ScanKey(scan::PgUp, 0, KeyBlock::Extended), 15},
      {ScanKey(scan::PgUp, shift::NumLock), 15},
      {ScanKey(scan::PgUp, shift::NumLock, KeyBlock::Extended), 15},
      {ScanKey(scan::PgUp, shift::Shift), 0},
      {ScanKey(scan::PgUp, shift::Shift | shift::NumLock), 0},
      {ScanKey(scan::PgUp, shift::CapsLock), 17},
      {ScanKey(scan::PgUp, shift::CapsLock | shift::NumLock), 17},
      {ScanKey(scan::PgUp, shift::CapsLock | shift::Ctrl), 0},
      {KeyPress{'9', scan::None, shift::NumLock, KeyBlock::Keypad}, 0},  // a digit stays a digit
      {EscKey(), 20},
      {EscKey(shift::NumLock), 20},
      {EscKey(shift::CapsLock), 19},
      {EscKey(shift::CapsLock | shift::NumLock), 19},
      {EscKey(shift::Alt), 0},
      {EscKey(shift::Alt | shift::NumLock), 0},
      {ScanKey(scan::PgDn), 0},  // no trap defined for it here
  };
  for (const Case& c : cases) {
    ran.clear();
    host.key(c.press);
    // A recognised trap press never reaches the buffer, so PollKey returns empty; an ordinary
    // keystroke is read.
    const std::string read = con.PollKey();
    pollAll();
    if (c.trap != 0) {
      EXPECT_EQ(ran, std::vector<int>{c.trap}) << int(c.press.scanCode);
      EXPECT_EQ(read, "");
    } else {
      EXPECT_TRUE(ran.empty()) << int(c.press.scanCode);
      EXPECT_FALSE(read.empty());
    }
  }
}

TEST_F(TrapTest, PendingPressesRunInTheOrderTheyBecameReadyAndCountOnce) {
  for (int key : {2, 3, 4}) {
    con.EnableTrap(key);
  }
  // The second F4 arrives while trap 4 is already pending and adds nothing, so each trap runs
  // once, in the order of its first press.
  host.key(FunctionKey(4)).key(FunctionKey(2)).key(FunctionKey(4)).key(FunctionKey(3));
  pollAll();
  EXPECT_EQ(ran, (std::vector<int>{4, 2, 3}));
}

TEST_F(TrapTest, OffKeysGoToTheBufferAndDisableForgetsAPendingPress) {
  con.EnableTrap(6);
  host.key(FunctionKey(6)).key(FunctionKey(7));
  EXPECT_EQ(con.PollKey(), std::string("\0\x41", 2));  // F7 is an ordinary keystroke
  EXPECT_TRUE(con.trapPending(6));
  // PollKey recognised F6 without running it; after disabling, pollAll must find nothing left to
  // run.
  con.DisableTrap(6);
  pollAll();
  EXPECT_TRUE(ran.empty());
  EXPECT_FALSE(con.trapPending(6));
}

TEST_F(TrapTest, APressWhileHeldRunsOnceTheHoldEnds) {
  con.EnableTrap(2);
  con.EnableTrap(3);
  int depth = 0;
  // Rebinding trap 2 replaces its recording handler from SetUp; depth lets only the first run
  // queue new presses.
  con.BindTrap(2, [&] {
    ran.push_back(2);
    if (depth++ == 0) {
      host.key(FunctionKey(2)).key(FunctionKey(3));
      pollAll();  // F2 is held: only F3 runs inside
      EXPECT_EQ(ran, (std::vector<int>{2, 3}));
    }
  });
  host.key(FunctionKey(2));
  pollAll();
  // After the handler returns, the F2 pressed during its run is finally run, which gives the
  // second 2.
  EXPECT_EQ(ran, (std::vector<int>{2, 3, 2}));
}

TEST_F(TrapTest, ATrapKeyBehindAFullKeyboardBufferIsSeen) {
  con.EnableTrap(5);
  // The ten typed keys beyond the buffer's capacity are lost, yet the F5 behind them is still
  // recognised.
  host.type(std::string(KeyboardBufferSize + 10, 'k')).key(FunctionKey(5));
  con.PollTraps();
  EXPECT_EQ(ran, std::vector<int>{5});
  EXPECT_EQ(con.bufferedKeystrokes(), KeyboardBufferSize);
  con.Present();
  EXPECT_EQ(host.bells(), 1);  // ten keys lost, one bell for them
}

TEST_F(TrapTest, AHandlerThatSwitchesItsKeyOnAgainIsNotEnteredTwice) {
  con.EnableTrap(6);
  int depth = 0;
  int deepest = 0;
  // The handler re-enables trap 6 while it runs and queues another F6. deepest staying 1 shows
  // that this press never started a nested run, and ran reaching 3 shows that it still ran after
  // each call returned.
  con.BindTrap(6, [&] {
    deepest = std::max(deepest, ++depth);
    con.EnableTrap(6);  // ends the hold while the handler still runs
    if (ran.size() < 3) {
      ran.push_back(6);
      host.key(FunctionKey(6));
      pollAll();
    }
    --depth;
  });
  host.key(FunctionKey(6));
  pollAll();
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(ran.size(), 3U);
}

TEST_F(TrapTest, SuspendedTrapsStayPending) {
  con.EnableTrap(8);
  // While traps are suspended, PollTraps leaves the press pending instead of running it.
  con.SuspendTraps(true);
  host.key(FunctionKey(8));
  pollAll();
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(con.trapPending(8));
  con.SuspendTraps(false);
  con.PollTraps();
  EXPECT_EQ(ran, std::vector<int>{8});
}

TEST_F(TrapTest, AnUnwindingHandlerKeepsItsHoldUntilEndHandlers) {
  struct Leave {};
  con.EnableTrap(9);
  // The handler leaves by throwing and never returns, so its trap stays held; a press read in the
  // meantime only becomes pending until EndHandlers releases the hold.
  con.BindTrap(9, [] { throw Leave{}; });
  host.key(FunctionKey(9));
  EXPECT_THROW(con.PollTraps(), Leave);
  EXPECT_TRUE(con.trapHeld(9));
  host.key(FunctionKey(9));
  con.PollKey();
  EXPECT_TRUE(con.trapPending(9));
  con.EndHandlers();
  EXPECT_FALSE(con.trapHeld(9));
  EXPECT_THROW(con.PollTraps(), Leave);  // the press taken meanwhile is ready now
}

TEST_F(ConsoleTest, IdleWaitsWithoutSpinningAndShowsTheScreenFirst) {
  con.ResetViewport();
  con.WriteText("shown");
  const auto before = host.Now();
  // Idle presents the screen and then waits until the given time; the scripted clock must advance
  // at least the two seconds, and the last presented screen must show the text.
  con.Idle(before + std::chrono::seconds(2));
  EXPECT_EQ(host.elapsed().count() >= 2000, true);
  ASSERT_FALSE(host.screens().empty());
  EXPECT_EQ(rowText(host.lastScreen(), 1, 1, 5), "shown");
  // With nothing scripted, ReadKey would wait forever, and the host ends that wait by throwing
  // ScriptEnd.
  EXPECT_THROW(con.ReadKey(), ScriptEnd);  // nothing scripted: the wait never ends
}

}  // namespace
}  // namespace quire::console
