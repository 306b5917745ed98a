// PromptedInput: the one-line answer editor. The answer is echoed at the
// cursor under the output rule, so a long answer wraps onto the next row and
// on the bottom row scrolls the band; the editor therefore keeps the answer's
// start as a screen position that moves up with every scroll. Keys come from
// the keyboard buffer, so trap keys that are on never reach the answer.
#include <algorithm>

#include "console/answer.hpp"
#include "console/console.hpp"

namespace quire::console {
namespace {

constexpr std::uint8_t CtrlC = 3;
constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t Tab = 9;
constexpr std::uint8_t Enter = 13;
constexpr std::uint8_t Escape = 27;

// Word movement as the editor's Ctrl+Left and Ctrl+Right make it.
std::size_t nextWordStart(const std::string& text, std::size_t at) {
  while (at < text.size() && text[at] != ' ') {
    ++at;
  }
  while (at < text.size() && text[at] == ' ') {
    ++at;
  }
  return at;
}

std::size_t previousWordStart(const std::string& text, std::size_t at) {
  while (at > 0 && text[at - 1] == ' ') {
    --at;
  }
  while (at > 0 && text[at - 1] != ' ') {
    --at;
  }
  return at;
}

}  // namespace

std::string Console::PromptedInput() {
  for (;;) {
    writeItem("? ");
    const std::string typed = editAnswer();
    if (auto answer = ParseAnswer(typed)) {
      return *answer;
    }
    lineAdvance();
    writeItem("Redo from start");
    lineAdvance();
  }
}

std::string Console::editAnswer() {
  // The answer's first cell. A cursor past the row's end (column 81) stays
  // there until the first echoed character makes the line advance, so an
  // empty answer never scrolls.
  int startRow = row_;
  const int startColumn = column_;
  std::string answer;
  std::size_t at = 0;  // editing position inside the answer
  bool insert = false;
  std::size_t shownLength = 0;

  // Redraws the answer from its start and places the cursor at `at`.
  const auto redraw = [&] {
    const std::uint64_t scrollsBefore = scrolls_;
    std::size_t first = 0;  // the part scrolled off the top of the band is not redrawn
    if (startRow < top_) {
      first = std::min(answer.size(),
                       static_cast<std::size_t>((top_ - startRow) * Columns - (startColumn - 1)));
      row_ = top_;
      column_ = 1;
    } else {
      row_ = startRow;
      column_ = startColumn;
    }
    for (std::size_t i = first; i < answer.size(); ++i) {
      putVisible(static_cast<std::uint8_t>(answer[i]));
    }
    // The band's rows moved up under the answer; row 25 below the band does
    // not move.
    if (startRow <= bottom_) {
      startRow -= static_cast<int>(scrolls_ - scrollsBefore);
    }
    const int endRow = row_;
    const int endColumn = column_;
    // Blank what a shorter answer no longer covers, without scrolling.
    for (std::size_t i = answer.size(); i < shownLength; ++i) {
      const auto offset = static_cast<int>(i) + startColumn - 1;
      const int row = startRow + offset / Columns;
      if (row >= 1 && row <= Rows) {
        grid_.at(row, offset % Columns + 1) = Cell{' ', foreground_, background_};
      }
    }
    shownLength = answer.size();
    if (at == answer.size()) {
      row_ = endRow;
      column_ = endColumn;
    } else {
      const auto offset = static_cast<int>(at) + startColumn - 1;
      row_ = std::clamp(startRow + offset / Columns, 1, Rows);
      column_ = offset % Columns + 1;
    }
    dirty_ = true;
  };

  const auto put = [&](std::uint8_t c) {
    if (insert || at == answer.size()) {
      if (answer.size() >= AnswerLimit) {
        host_.bell();
        return;
      }
      answer.insert(at, 1, static_cast<char>(c));
    } else {
      answer[at] = static_cast<char>(c);
    }
    ++at;
  };

  cursorVisible_ = true;
  for (;;) {
    redraw();
    waitForKeystroke();
    const std::uint8_t c = takeByte();
    if (c == 0) {
      if (keyboard_.empty()) {
        continue;
      }
      switch (takeByte()) {
        case scan::Left:
          at = at > 0 ? at - 1 : 0;
          insert = false;
          break;
        case scan::Right:
          at = std::min(at + 1, answer.size());
          insert = false;
          break;
        case scan::CtrlLeft:
          at = previousWordStart(answer, at);
          insert = false;
          break;
        case scan::CtrlRight:
          at = nextWordStart(answer, at);
          insert = false;
          break;
        case scan::Home:
          at = 0;
          insert = false;
          break;
        case scan::End:
          at = answer.size();
          insert = false;
          break;
        case scan::Ins:
          insert = true;
          break;
        case scan::Del:
          if (at < answer.size()) {
            answer.erase(at, 1);
          }
          break;
        case scan::CtrlEnd:
          answer.erase(at);
          insert = false;
          break;
        default:
          break;  // other keys without a character do nothing here
      }
      continue;
    }
    if (c == Enter || c == CtrlC) {
      // The cursor stays behind the answer, wherever the editing stood.
      at = answer.size();
      redraw();
      cursorVisible_ = false;
      dirty_ = true;
      if (c == Enter) {
        return answer;
      }
      writeItem("*Break*");
      Present();
      throw ProgramBreak{};
    }
    switch (c) {
      case Backspace:
        if (at > 0) {
          answer.erase(--at, 1);
        }
        break;
      case Escape:
        answer.clear();
        at = 0;
        insert = false;
        break;
      case Tab: {
        const auto offset = static_cast<int>(at) + startColumn - 1;
        const int blanks = 8 - offset % Columns % 8;
        for (int i = 0; i < blanks; ++i) {
          put(' ');
        }
        break;
      }
      default:
        if (c >= 32) {
          put(c);
        }
        break;
    }
  }
}

}  // namespace quire::console
