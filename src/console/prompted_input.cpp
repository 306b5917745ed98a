// PromptedInput: the screen side of the one-line answer editor. The answer is
// echoed at the cursor under the output rule, so a long answer wraps onto the
// next row and on the bottom row scrolls the band; the console therefore
// keeps the answer's start as a screen position that moves up with every
// scroll. The editing rules are AnswerEditor's. Keys come from the keyboard
// buffer, so trap keys that are on never reach the answer.
#include <algorithm>

#include "console/answer.hpp"
#include "console/answer_editor.hpp"
#include "console/console.hpp"

namespace quire::console {
namespace {

constexpr std::uint8_t CtrlC = 3;
constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t TabKey = 9;
constexpr std::uint8_t Enter = 13;
constexpr std::uint8_t Escape = 27;

using Result = AnswerEditor::Result;

// The editing keys without a character, by scan code.
Result ApplyScan(AnswerEditor& editor, std::uint8_t scanCode) {
  switch (scanCode) {
    case scan::Left:
      return editor.MoveLeft();
    case scan::Right:
      return editor.MoveRight();
    case scan::CtrlLeft:
      return editor.WordLeft();
    case scan::CtrlRight:
      return editor.WordRight();
    case scan::Home:
      return editor.Home();
    case scan::End:
      return editor.End();
    case scan::Ins:
      return editor.SwitchToInsert();
    case scan::Del:
      return editor.DeleteUnder();
    case scan::CtrlEnd:
      return editor.EraseToEnd();
    default:
      return {};  // other keys without a character do nothing here
  }
}

// The editing keys with a character; other control characters do nothing.
Result ApplyCharacter(AnswerEditor& editor, std::uint8_t c) {
  switch (c) {
    case Backspace:
      return editor.DeleteLeft();
    case Escape:
      return editor.EraseAll();
    case TabKey:
      return editor.Tab();
    default:
      return c >= 32 ? editor.Type(c) : Result{};
  }
}

}  // namespace

std::string Console::PromptedInput() {
  for (;;) {
    WriteItem("? ");
    const std::string typed = EditAnswer();
    if (auto answer = ParseAnswer(typed)) {
      return *answer;
    }
    LineAdvance();
    WriteItem("Redo from start");
    LineAdvance();
  }
}

std::string Console::EditAnswer() {
  // A cursor past the row's end (column 81) stays there until the first
  // echoed character makes the line advance, so an empty answer never scrolls.
  AnswerPlace place{row_, column_, 0};
  AnswerEditor editor(AnswerLimit, column_);
  cursorVisible_ = true;
  RedrawAnswer(editor.Text(), editor.Cursor(), place);
  for (;;) {
    WaitForKeystroke();
    const std::uint8_t c = TakeByte();
    if (c == Enter || c == CtrlC) {
      return EndAnswer(editor.Text(), place, c == CtrlC);
    }
    Result result;
    if (c != 0) {
      result = ApplyCharacter(editor, c);
    } else if (!keyboard_.empty()) {
      result = ApplyScan(editor, TakeByte());
    }
    for (int i = 0; i < result.refused; ++i) {
      host_.Bell();
    }
    if (result.redraw != AnswerEditor::Redraw::None) {
      RedrawAnswer(editor.Text(), editor.Cursor(), place);
    }
  }
}

// Enter and Ctrl+C: the cursor stays behind the answer, wherever the editing
// stood, and is hidden again; Ctrl+C then ends the program.
std::string Console::EndAnswer(const std::string& answer, AnswerPlace& place, bool broken) {
  RedrawAnswer(answer, answer.size(), place);
  cursorVisible_ = false;
  dirty_ = true;
  if (broken) {
    WriteItem("*Break*");
    Present();
    throw ProgramBreak{};
  }
  return answer;
}

// Redraws the answer from its start and places the cursor at `at`.
void Console::RedrawAnswer(const std::string& answer, std::size_t at, AnswerPlace& place) {
  const std::uint64_t scrollsBefore = scrolls_;
  EchoAnswer(answer, place);
  // The band's rows moved up under the answer; row 25 below the band does
  // not move.
  if (place.startRow <= bottom_) {
    place.startRow -= static_cast<int>(scrolls_ - scrollsBefore);
  }
  const int endRow = row_;
  const int endColumn = column_;
  BlankAnswerTail(answer.size(), place);
  if (at == answer.size()) {
    row_ = endRow;
    column_ = endColumn;
  } else {
    const auto offset = static_cast<int>(at) + place.startColumn - 1;
    row_ = std::clamp(place.startRow + offset / Columns, 1, Rows);
    column_ = offset % Columns + 1;
  }
  dirty_ = true;
}

// Writes the answer from its start; the part scrolled off the top of the band
// is not redrawn.
void Console::EchoAnswer(const std::string& answer, const AnswerPlace& place) {
  std::size_t first = 0;
  if (place.startRow < top_) {
    first = std::min(answer.size(), static_cast<std::size_t>((top_ - place.startRow) * Columns -
                                                             (place.startColumn - 1)));
    row_ = top_;
    column_ = 1;
  } else {
    row_ = place.startRow;
    column_ = place.startColumn;
  }
  for (std::size_t i = first; i < answer.size(); ++i) {
    PutVisible(static_cast<std::uint8_t>(answer[i]));
  }
}

// Blanks what a shorter answer no longer covers, without scrolling.
void Console::BlankAnswerTail(std::size_t length, AnswerPlace& place) {
  for (std::size_t i = length; i < place.shownLength; ++i) {
    const auto offset = static_cast<int>(i) + place.startColumn - 1;
    const int row = place.startRow + offset / Columns;
    if (row >= 1 && row <= Rows) {
      grid_.at(row, offset % Columns + 1) = Cell{' ', foreground_, background_};
    }
  }
  place.shownLength = length;
}

}  // namespace quire::console
