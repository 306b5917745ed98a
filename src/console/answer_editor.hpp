// The editing rules of a typed answer, apart from the screen: the answer's
// text, the editing position and the insert mode, changed by one named
// operation per editing key. Typing starts in overwrite mode; Ins switches to
// insert mode until the next cursor movement, Esc or Ctrl+End; a character
// that would make the answer longer than its limit is refused (the console
// rings the bell). Each operation reports what the console has to redraw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quire::console {

class AnswerEditor {
 public:
  // What an operation changed on screen.
  enum class Redraw : std::uint8_t {
    None,    // nothing
    Cursor,  // only the editing position
    Answer   // the text (and possibly the position)
  };
  struct Result {
    Redraw redraw = Redraw::None;
    int refused = 0;  // characters refused at the limit: one bell each
    friend bool operator==(const Result&, const Result&) = default;
  };

  // An answer of at most `limit` characters whose first character stands in
  // screen column `startColumn` (1..81); Tab counts its stops from there.
  AnswerEditor(std::size_t limit, int startColumn);

  Result Type(char32_t c);  // overwrite, or insert in insert mode or at the end
  Result DeleteLeft();      // Backspace
  Result DeleteUnder();     // Del
  Result MoveLeft();
  Result MoveRight();
  Result WordLeft();   // Ctrl+Left: to the start of this or the previous word
  Result WordRight();  // Ctrl+Right: to the start of the next word
  Result Home();
  Result End();
  Result SwitchToInsert();  // Ins
  Result EraseAll();        // Esc
  Result EraseToEnd();      // Ctrl+End
  Result Tab();             // blanks up to the next column of the form 8k + 1

  [[nodiscard]] const std::u32string& Text() const { return text_; }
  [[nodiscard]] std::size_t Cursor() const { return at_; }
  [[nodiscard]] bool Inserting() const { return insert_; }

 private:
  // Puts the editing position at `at` and ends insert mode.
  Result MoveTo(std::size_t at);
  bool Put(char32_t c);

  std::size_t limit_;
  int startColumn_;
  std::u32string text_;
  std::size_t at_ = 0;
  bool insert_ = false;
};

}  // namespace quire::console
