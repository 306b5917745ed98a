// The answer editor's operations without a screen: each case starts from an
// answer typed in overwrite mode, moves the editing position, applies a few
// operations and checks text, position, insert mode and what was reported.
#include "console/answer_editor.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quire::console {
namespace {

using Redraw = AnswerEditor::Redraw;
using Result = AnswerEditor::Result;
using Operation = std::function<Result(AnswerEditor&)>;

// The answer as ASCII text, which every case here types.
std::string Text(const AnswerEditor& editor) {
  // Copies the editor's text range element by element into a std::string, so EXPECT_EQ can compare
  // it with the expected literals and print both on a mismatch.
  return {editor.Text().begin(), editor.Text().end()};
}

// The character is captured by value, so each returned Operation types its own character whenever
// a case replays it; the cast hands Type the unsigned byte it takes.
Operation TypeChar(char c) {
  return [c](AnswerEditor& e) { return e.Type(static_cast<std::uint8_t>(c)); };
}
// Each pointer to a member function converts to an Operation, which std::function calls with the
// editor as the object; like TypeChar, each returns a Result, so whichever runs last in a case is
// the one compared.
const Operation Left = &AnswerEditor::MoveLeft;
const Operation Right = &AnswerEditor::MoveRight;
const Operation WordLeft = &AnswerEditor::WordLeft;
const Operation WordRight = &AnswerEditor::WordRight;
const Operation Home = &AnswerEditor::Home;
const Operation End = &AnswerEditor::End;
const Operation Ins = &AnswerEditor::SwitchToInsert;
const Operation Backspace = &AnswerEditor::DeleteLeft;
const Operation Del = &AnswerEditor::DeleteUnder;
const Operation Esc = &AnswerEditor::EraseAll;
const Operation CtrlEnd = &AnswerEditor::EraseToEnd;
const Operation Tab = &AnswerEditor::Tab;

struct Case {
  const char* name;
  std::string typed;  // typed first, in overwrite mode
  std::vector<Operation> then;
  std::string text;
  // Offset within the answer counted from 0: 3 after typing "abc", 0 after Home.
  std::size_t cursor;
  bool inserting;
  Result last;  // what the last operation reported
};

// Every case starts from the same editor: a limit of 255 and the answer starting at screen column
// 1, so tab stops fall at offsets 8, 16 and so on. Results of the typed characters are dropped;
// each operation's Result overwrites last, and with no operations last keeps whatever value it
// came in with.
AnswerEditor Play(const Case& c, Result& last) {
  AnswerEditor editor(255, 1);
  for (const char ch : c.typed) {
    editor.Type(static_cast<std::uint8_t>(ch));
  }
  for (const Operation& op : c.then) {
    last = op(editor);
  }
  return editor;
}

TEST(AnswerEditor, Operations) {
  const Result none{};
  // The second field stays 0 in every case here; the limit test below shows it counting refused
  // characters.
  const Result cursor{Redraw::Cursor, 0};
  const Result answer{Redraw::Answer, 0};
  // Traced positions: in "one two  three", WordLeft from the end (14) stops at 9, the start of
  // "three", and then at 4; WordRight from 0 skips "one " to 4, then goes to 7, the end, because
  // no word follows. Tab pads to the next multiple of 8: from offset 3 that is 5 blanks, and from
  // 8, already a stop, a full 8. In overwrite mode, Home followed by Tab replaces the first eight
  // characters.
  const std::vector<Case> cases = {
      {"typing appends", "abc", {}, "abc", 3, false, none},
      {"overwrite replaces", "abc", {Home, TypeChar('X')}, "Xbc", 1, false, answer},
      {"insert inserts",
       "abc",
       {Home, Ins, TypeChar('X'), TypeChar('Y')},
       "XYabc",
       2,
       true,
       answer},
      {"a move ends insert mode", "abc", {Home, Ins, Right}, "abc", 1, false, cursor},
      {"left stops at the start", "ab", {Home, Left}, "ab", 0, false, none},
      {"left moves one", "ab", {Left}, "ab", 1, false, cursor},
      {"right stops at the end", "ab", {Right}, "ab", 2, false, none},
      {"home and end", "abc", {Home, Right, End}, "abc", 3, false, cursor},
      {"word left from the end", "one two  three", {WordLeft}, "one two  three", 9, false, cursor},
      {"word left twice",
       "one two  three",
       {WordLeft, WordLeft},
       "one two  three",
       4,
       false,
       cursor},
      {"word right skips the blanks", "one two", {Home, WordRight}, "one two", 4, false, cursor},
      {"word right at the last word",
       "one two",
       {Home, WordRight, WordRight},
       "one two",
       7,
       false,
       cursor},
      {"backspace deletes left", "abc", {Left, Backspace}, "ac", 1, false, answer},
      {"backspace at the start does nothing", "abc", {Home, Backspace}, "abc", 0, false, none},
      {"del deletes under", "abc", {Home, Del}, "bc", 0, false, answer},
      {"del at the end does nothing", "abc", {Del}, "abc", 3, false, none},
      {"del keeps insert mode", "abc", {Home, Ins, Del}, "bc", 0, true, answer},
      {"esc erases all and ends insert", "abc", {Left, Ins, Esc}, "", 0, false, answer},
      {"ctrl+end erases to the end",
       "abcdef",
       {Home, Right, Right, CtrlEnd},
       "ab",
       2,
       false,
       answer},
      {"tab from column 1", "", {Tab}, "        ", 8, false, answer},
      {"tab to the next stop", "abc", {Tab}, "abc     ", 8, false, answer},
      {"tab at a stop puts eight", "abcdefgh", {Tab}, "abcdefgh        ", 16, false, answer},
      {"tab overwrites inside", "abcdefghij", {Home, Tab}, "        ij", 8, false, answer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result last;
    const AnswerEditor editor = Play(c, last);
    EXPECT_EQ(Text(editor), c.text);
    EXPECT_EQ(editor.Cursor(), c.cursor);
    EXPECT_EQ(editor.Inserting(), c.inserting);
    EXPECT_EQ(last, c.last);
  }
}

TEST(AnswerEditor, TabCountsItsStopsFromTheAnswersScreenColumn) {
  struct TabCase {
    int startColumn;
    std::size_t blanks;
  };
  // Stops fall on screen columns 1, 9, 17, ... 81, so the blank count depends on the start column:
  // from 18 the next stop is 25, which takes seven blanks, and column 81 is itself a stop, which
  // takes eight.
  for (const TabCase c :
       {TabCase{1, 8}, TabCase{18, 7}, TabCase{16, 8}, TabCase{81, 8}, TabCase{79, 1}}) {
    SCOPED_TRACE(c.startColumn);
    AnswerEditor editor(255, c.startColumn);
    // Typing 'x' first moves the cursor one column: from 16 onto the stop at 17, which then takes
    // a full eight, and from 79 to 80, one blank short of the stop at 81.
    if (c.startColumn == 16 || c.startColumn == 79) {
      editor.Type('x');
    }
    const std::size_t before = editor.Text().size();
    editor.Tab();
    EXPECT_EQ(editor.Text().size() - before, c.blanks);
  }
}

TEST(AnswerEditor, TheLimitRefusesCharactersOneBellEach) {
  AnswerEditor editor(5, 1);
  for (const char c : std::string{"abcd"}) {
    editor.Type(static_cast<std::uint8_t>(c));
  }
  // Four characters plus 'e' reach the limit of 5 and redraw; 'f' would be the sixth, so it is
  // refused with no redraw and one bell.
  EXPECT_EQ(editor.Type('e'), (Result{Redraw::Answer, 0}));
  EXPECT_EQ(editor.Type('f'), (Result{Redraw::None, 1}));
  EXPECT_EQ(Text(editor), "abcde");
  // Overwriting inside a full answer is still allowed; inserting is not.
  editor.Home();
  EXPECT_EQ(editor.Type('X'), (Result{Redraw::Answer, 0}));
  editor.SwitchToInsert();
  // Inserting would make the answer six characters long, so 'Y' gets the bell and the text stays
  // as it was.
  EXPECT_EQ(editor.Type('Y'), (Result{Redraw::None, 1}));
  EXPECT_EQ(Text(editor), "Xbcde");
  // A tab puts what fits and refuses the rest.
  AnswerEditor tabbed(3, 1);
  // From column 1 a tab wants eight blanks; with a limit of 3, three go in and the other five are
  // refused, so the answer redraws and five bells are reported.
  EXPECT_EQ(tabbed.Tab(), (Result{Redraw::Answer, 5}));
  EXPECT_EQ(Text(tabbed), "   ");
}

}  // namespace
}  // namespace quire::console
