// PromptedInput: the screen side of the one-line answer editor. The answer is
// echoed at the cursor under the output rule, so a long answer wraps onto the
// next row and on the bottom row scrolls the band; the console therefore
// keeps the answer's start as a screen position that moves up with every
// scroll. The answer is held as Unicode characters, a wide one taking two
// cells, and handed back in the charset asked for. The editing rules are
// AnswerEditor's. Keys come from the keyboard buffer, so trap keys that are
// on never reach the answer.
#include <algorithm>

#include "console/answer.hpp"
#include "console/answer_editor.hpp"
#include "console/console.hpp"
#include "text/cp437.hpp"
#include "text/utf8.hpp"

namespace quire::console {

using text::AppendUtf8;
using text::CharacterWidth;
using text::UnicodeToCp437;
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
// A character the answer's charset cannot hold is refused like one past the
// limit.
Result ApplyCharacter(AnswerEditor& editor, char32_t c, Charset charset) {
  switch (c) {
    case Backspace:
      return editor.DeleteLeft();
    case Escape:
      return editor.EraseAll();
    case TabKey:
      return editor.Tab();
    default:
      if (c < 32 || c == 0x7F) {
        return Result{};
      }
      if (charset == Charset::Cp437 && !UnicodeToCp437(c)) {
        return Result{AnswerEditor::Redraw::None, 1};
      }
      return editor.Type(c);
  }
}

std::string Encoded(const std::u32string& answer, Charset charset) {
  std::string bytes;
  for (const char32_t c : answer) {
    if (charset == Charset::Utf8) {
      AppendUtf8(bytes, c);
    } else {
      bytes.push_back(static_cast<char>(UnicodeToCp437(c).value_or('?')));
    }
  }
  return bytes;
}

}  // namespace

std::string Console::PromptedInput(Charset charset) {
  for (;;) {
    WriteItem("? ");
    const std::string typed = Encoded(EditAnswer(charset), charset);
    if (auto answer = ParseAnswer(typed)) {
      return *answer;
    }
    LineAdvance();
    WriteItem("Redo from start");
    LineAdvance();
  }
}

std::u32string Console::EditAnswer(Charset charset) {
  // A cursor past the row's end (column 81) stays there until the first
  // echoed character makes the line advance, so an empty answer never scrolls.
  AnswerPlace place{row_, column_, CursorView{row_, column_, false}};
  AnswerEditor editor(AnswerLimit, column_);
  cursorVisible_ = true;
  RedrawAnswer(editor.Text(), editor.Cursor(), place);
  for (;;) {
    WaitForKeystroke();
    const char32_t c = TakeKeystroke();
    if (c == Enter || c == CtrlC) {
      return EndAnswer(editor.Text(), place, c == CtrlC);
    }
    Result result;
    if (c != 0) {
      result = ApplyCharacter(editor, c, charset);
    } else if (!keyboard_.empty()) {
      result = ApplyScan(editor, static_cast<std::uint8_t>(TakeKeystroke()));
    }
    for (int i = 0; i < result.refused; ++i) {
      Ring();
    }
    if (result.redraw != AnswerEditor::Redraw::None) {
      RedrawAnswer(editor.Text(), editor.Cursor(), place);
    }
  }
}

// Enter and Ctrl+C: the cursor stays behind the answer, wherever the editing
// stood, and is hidden again; Ctrl+C then ends the program.
std::u32string Console::EndAnswer(const std::u32string& answer, AnswerPlace& place, bool broken) {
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
void Console::RedrawAnswer(const std::u32string& answer, std::size_t at, AnswerPlace& place) {
  const std::vector<CursorView> positions = EchoAnswer(answer, place);
  BlankAnswerTail(positions.back(), place);
  row_ = positions.at(at).row;
  column_ = positions.at(at).column;
  dirty_ = true;
}

// Writes the answer from its start; the part scrolled off the top of the band
// is not redrawn, only counted. Each character's cell is noted as it is
// written and moved up with every later scroll of the band, so that in the
// end each entry is where its character stands and the last one is where
// the echo ended. The answer's start moves up with the band too.
std::vector<CursorView> Console::EchoAnswer(const std::u32string& answer, AnswerPlace& place) {
  std::vector<CursorView> positions;
  positions.reserve(answer.size() + 1);
  const bool inBand = place.startRow <= bottom_;
  int row = place.startRow;
  int column = place.startColumn;
  bool writing = row >= top_ || !inBand;
  row_ = row;
  column_ = column;
  for (const char32_t c : answer) {
    const int width = CharacterWidth(c);
    if (!writing) {
      // Where the character would stand, above the band.
      if (width > 0 && column + width - 1 > Columns) {
        ++row;
        column = 1;
      }
      if (row < top_) {
        positions.push_back(CursorView{row, column, false});
        column += width;
        continue;
      }
      writing = true;
      row_ = row;
      column_ = column;
    }
    const std::uint64_t scrollsBefore = scrolls_;
    PutCharacter(c, width);
    const auto scrolled = static_cast<int>(scrolls_ - scrollsBefore);
    if (scrolled > 0) {
      for (CursorView& earlier : positions) {
        if (earlier.row <= bottom_) {
          earlier.row -= scrolled;
        }
      }
      if (inBand) {
        place.startRow -= scrolled;
      }
      if (place.shownEnd.row <= bottom_) {
        place.shownEnd.row -= scrolled;
      }
    }
    positions.push_back(CursorView{row_, std::max(1, column_ - width), false});
  }
  positions.push_back(CursorView{row_, column_, false});
  return positions;
}

// Blanks what a shorter answer no longer covers, from where this one ended
// to where the last one did, without scrolling.
void Console::BlankAnswerTail(CursorView end, AnswerPlace& place) {
  const auto offset = [](CursorView v) { return (v.row - 1) * Columns + (v.column - 1); };
  for (int at = offset(end); at < offset(place.shownEnd); ++at) {
    const int row = at / Columns + 1;
    if (row >= 1 && row <= Rows) {
      BreakWide(row, at % Columns + 1);
      grid_.at(row, at % Columns + 1) = Cell{U' ', foreground_, background_};
    }
  }
  place.shownEnd = end;
}

}  // namespace quire::console
