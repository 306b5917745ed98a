// The answer editor's operations. Word movement treats blanks as the only
// separators, as the editor's Ctrl+Left and Ctrl+Right make it.
#include "console/answer_editor.hpp"

#include <algorithm>

#include "console/screen.hpp"

namespace quire::console {
namespace {

// Tab stops fall every eight columns, so a tab ends just before a column of the form 8k + 1.
constexpr std::size_t TabWidth = 8;

// Skips the rest of the word under `at`, then the blanks after it. For "ab  cd" at 0 this gives 4;
// at the end of the text it gives the size.
std::size_t NextWordStart(const std::u32string& text, std::size_t at) {
  while (at < text.size() && text[at] != ' ') {
    ++at;
  }
  while (at < text.size() && text[at] == ' ') {
    ++at;
  }
  return at;
}

// Steps back over blanks, then over the word before them. For "ab  cd" at 4 this gives 0, and at 5
// it gives 4.
std::size_t PreviousWordStart(const std::u32string& text, std::size_t at) {
  while (at > 0 && text[at - 1] == ' ') {
    --at;
  }
  while (at > 0 && text[at - 1] != ' ') {
    --at;
  }
  return at;
}

}  // namespace

AnswerEditor::AnswerEditor(std::size_t limit, int startColumn)
    : limit_(limit), startColumn_(startColumn) {}

// The limit applies only when the text grows. Overwriting inside the text is never refused, and
// neither outcome changes insert mode.
bool AnswerEditor::Put(char32_t c) {
  if (insert_ || at_ == text_.size()) {
    if (text_.size() >= limit_) {
      return false;
    }
    text_.insert(at_, 1, c);
  } else {
    text_[at_] = c;
  }
  ++at_;
  return true;
}

AnswerEditor::Result AnswerEditor::Type(char32_t c) {
  if (!Put(c)) {
    return {Redraw::None, 1};
  }
  return {Redraw::Answer, 0};
}

AnswerEditor::Result AnswerEditor::DeleteLeft() {
  if (at_ == 0) {
    return {};
  }
  text_.erase(--at_, 1);
  return {Redraw::Answer, 0};
}

AnswerEditor::Result AnswerEditor::DeleteUnder() {
  if (at_ == text_.size()) {
    return {};
  }
  text_.erase(at_, 1);
  return {Redraw::Answer, 0};
}

// Insert mode ends even when the position stays, though then nothing needs redrawing.
AnswerEditor::Result AnswerEditor::MoveTo(std::size_t at) {
  insert_ = false;
  if (at == at_) {
    return {};
  }
  at_ = at;
  return {Redraw::Cursor, 0};
}

AnswerEditor::Result AnswerEditor::MoveLeft() {
  return MoveTo(at_ > 0 ? at_ - 1 : 0);
}

AnswerEditor::Result AnswerEditor::MoveRight() {
  return MoveTo(std::min(at_ + 1, text_.size()));
}

AnswerEditor::Result AnswerEditor::WordLeft() {
  return MoveTo(PreviousWordStart(text_, at_));
}

AnswerEditor::Result AnswerEditor::WordRight() {
  return MoveTo(NextWordStart(text_, at_));
}

AnswerEditor::Result AnswerEditor::Home() {
  return MoveTo(0);
}

AnswerEditor::Result AnswerEditor::End() {
  return MoveTo(text_.size());
}

AnswerEditor::Result AnswerEditor::SwitchToInsert() {
  insert_ = true;
  return {};
}

AnswerEditor::Result AnswerEditor::EraseAll() {
  insert_ = false;
  if (text_.empty()) {
    return {};
  }
  text_.clear();
  at_ = 0;
  return {Redraw::Answer, 0};
}

AnswerEditor::Result AnswerEditor::EraseToEnd() {
  insert_ = false;
  if (at_ == text_.size()) {
    return {};
  }
  text_.erase(at_);
  return {Redraw::Answer, 0};
}

// `offset` is the zero-based screen column of the cursor, wrapped by the row width. Example:
// startColumn 5 and cursor 3 give offset 7 and one blank, which reaches column 9. Every blank
// refused at the limit adds one bell.
AnswerEditor::Result AnswerEditor::Tab() {
  const auto offset = at_ + static_cast<std::size_t>(startColumn_ - 1);
  const std::size_t blanks = TabWidth - offset % Columns % TabWidth;
  Result result;
  for (std::size_t i = 0; i < blanks; ++i) {
    if (Put(' ')) {
      result.redraw = Redraw::Answer;
    } else {
      ++result.refused;
    }
  }
  return result;
}

}  // namespace quire::console
