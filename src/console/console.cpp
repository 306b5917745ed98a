// The console model's operations: the output rule with its room check and
// control characters, line advance and scrolling inside the viewport, key
// sorting into traps and the keyboard buffer, trap dispatch in the order the
// presses became ready, and the lazy presentation of the grid to the host.
#include "console/console.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "text/cp437.hpp"

namespace quire::console {

using text::CharacterWidth;
using text::Cp437ToUnicode;
using text::DecodeUtf8;
using text::UnicodeToCp437;
using text::Utf8Character;
namespace {

// At most this often the grid is shown while the program works; it is always
// shown before the program waits for a key.
constexpr auto PresentInterval = std::chrono::milliseconds(16);

}  // namespace

std::string NumberText(std::int64_t n) {
  std::string text = n < 0 ? "-" : " ";
  const std::string digits = std::to_string(n);
  text += n < 0 ? digits.substr(1) : digits;
  return text;
}

// The console counts as just presented when it is made: the first picture
// goes out when the program first waits, or after one interval of work, so
// that start-up draws its first screen in one piece.
Console::Console(Host& host) : host_(host), lastPresent_(host.Now()) {}

// --- Screen -----------------------------------------------------------------

void Console::ResetViewport() {
  top_ = 1;
  bottom_ = Rows;
  row_ = 1;
  column_ = 1;
}

void Console::SetViewport(int top, int bottom) {
  if (top < 1 || top > bottom || bottom > Rows) {
    Fail("Illegal function call");
    return;
  }
  top_ = top;
  bottom_ = bottom;
  row_ = top;
  column_ = 1;
}

void Console::ClearViewport() {
  for (int row = top_; row <= bottom_; ++row) {
    BlankRow(row);
  }
  BlankRow(Rows);
  row_ = top_;
  column_ = 1;
}

void Console::SetColors(int foreground, int background) {
  foreground_ = static_cast<std::uint8_t>(foreground & 15);
  background_ = static_cast<std::uint8_t>(background & 7);
}

void Console::PlaceCursor(int row, int column) {
  const bool rowOk = (row >= top_ && row <= bottom_) || row == Rows;
  if (!rowOk || column < 1 || column > Columns) {
    Fail("Illegal function call");
    return;
  }
  row_ = row;
  column_ = column;
}

void Console::WriteText(std::string_view text) {
  WriteItem(text);
}

void Console::WriteLine(std::string_view text) {
  WriteItem(text);
  LineAdvance();
}

void Console::WriteNumber(std::int64_t n) {
  WriteItem(NumberText(n) + " ");
}

int Console::CursorRow() const {
  if (column_ <= Columns) {
    return row_;
  }
  if (row_ == bottom_) {
    return row_;
  }
  if (row_ == Rows) {
    return bottom_;
  }
  return row_ + 1;
}

int Console::CursorColumn() const {
  return column_ > Columns ? 1 : column_;
}

CursorView Console::cursorView() const {
  return CursorView{row_, std::min(column_, Columns), cursorVisible_};
}

void Console::Fail(std::string_view message) {
  if (failureHook_) {
    failureHook_(message);
    return;
  }
  throw std::logic_error(std::string(message));
}

void Console::WriteItem(std::string_view text) {
  if (static_cast<int>(text.size()) > RoomLeft() && column_ != 1) {
    LineAdvance();
  }
  for (const char c : text) {
    PutCharacter(static_cast<std::uint8_t>(c));
  }
}

void Console::WriteText(std::string_view text, Charset charset) {
  if (charset == Charset::Cp437) {
    WriteItem(text);
  } else {
    WriteUtf8Item(text);
  }
}

namespace {

// A UTF-8 character as the console takes it: C0 controls and DEL as the
// code page 437 bytes they are (the output rule acts on some, the rest
// show as glyphs); C1 controls and bytes that are not UTF-8 as U+FFFD, so
// that nothing from a file can reach the terminal as a control.
struct Utf8Item {
  char32_t code;
  std::size_t length;
  int width;
};

Utf8Item NextUtf8Item(std::string_view text, std::size_t at) {
  const std::optional<Utf8Character> c = DecodeUtf8(text, at);
  if (!c || (c->code >= 0x80 && c->code < 0xA0)) {
    return Utf8Item{U'\uFFFD', c ? c->length : 1, 1};
  }
  if (c->code < 0x20 || c->code == 0x7F) {
    return Utf8Item{c->code, 1, -1};  // a byte for the output rule
  }
  return Utf8Item{c->code, c->length, CharacterWidth(c->code)};
}

}  // namespace

void Console::WriteUtf8Item(std::string_view text) {
  int cells = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Item item = NextUtf8Item(text, at);
    cells += std::max(item.width, item.width < 0 ? 1 : 0);
    at += item.length;
  }
  if (cells > RoomLeft() && column_ != 1) {
    LineAdvance();
  }
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Item item = NextUtf8Item(text, at);
    if (item.width < 0) {
      PutCharacter(static_cast<std::uint8_t>(item.code));
    } else {
      PutCharacter(item.code, item.width);
    }
    at += item.length;
  }
}

void Console::PutCharacter(char32_t c, int width) {
  if (width == 0) {
    AttachMark(c);
  } else if (width == 2) {
    PutWide(c);
  } else {
    PutVisible(c);
  }
}

void Console::PutCharacter(std::uint8_t c) {
  switch (c) {
    case 7:
      Ring();
      return;
    case 9:
      Tab();
      return;
    case 10:
    case 13:
      LineAdvance();
      return;
    case 11:
      row_ = top_;
      column_ = 1;
      return;
    case 12:
      for (int row = top_; row <= bottom_; ++row) {
        BlankRow(row);
      }
      row_ = top_;
      column_ = 1;
      return;
    case 28:
    case 29:
    case 30:
    case 31:
      MoveInsideViewport(c);
      return;
    default:
      PutVisible(Cp437ToUnicode(c));
  }
}

void Console::PutVisible(char32_t c) {
  if (column_ > Columns) {
    LineAdvance();
  }
  BreakWide(row_, column_);
  grid_.at(row_, column_) = Cell{c, foreground_, background_};
  ++column_;
  dirty_ = true;
}

// A wide character that does not fit in the last column moves whole to the
// next row; the column it leaves is blank.
void Console::PutWide(char32_t c) {
  if (column_ == Columns) {
    PutVisible(U' ');
  }
  if (column_ > Columns) {
    LineAdvance();
  }
  BreakWide(row_, column_);
  BreakWide(row_, column_ + 1);
  grid_.at(row_, column_) = Cell{c, foreground_, background_, WideCell};
  grid_.at(row_, column_ + 1) = Cell{U' ', foreground_, background_, WideRightHalf};
  column_ += 2;
  dirty_ = true;
}

// A mark joins the character before the cursor on its row; at the start of
// a row there is none, and the mark is drawn on a blank.
void Console::AttachMark(char32_t mark) {
  if (column_ == 1) {
    PutVisible(U' ');
  }
  int column = std::min(column_, Columns + 1) - 1;
  if (column > 1 && grid_.at(row_, column).width == WideRightHalf) {
    --column;
  }
  Cell& base = grid_.at(row_, column);
  for (char32_t& slot : base.marks) {
    if (slot == 0) {
      slot = mark;
      dirty_ = true;
      return;
    }
  }
}

void Console::BreakWide(int row, int column) {
  if (column < 1 || column > Columns) {
    return;
  }
  const Cell& cell = grid_.at(row, column);
  if (cell.width == WideCell && column < Columns) {
    grid_.at(row, column + 1) = Cell{U' ', cell.foreground, cell.background};
  } else if (cell.width == WideRightHalf && column > 1) {
    Cell& left = grid_.at(row, column - 1);
    left = Cell{U' ', left.foreground, left.background};
  }
  grid_.at(row, column).width = NarrowCell;
}

void Console::Tab() {
  do {
    PutVisible(U' ');
  } while ((column_ - 1) % 8 != 0);
}

void Console::MoveInsideViewport(std::uint8_t control) {
  // Row 25 below the band is a band of its own: the cursor stays on it.
  const bool belowBand = row_ > bottom_;
  const int top = belowBand ? row_ : top_;
  const int bottom = belowBand ? row_ : bottom_;
  const int column = std::min(column_, Columns);
  switch (control) {
    case 28:  // right, continuing on the next row at the row's end
      if (column < Columns) {
        column_ = column + 1;
      } else if (row_ < bottom) {
        ++row_;
        column_ = 1;
      }
      break;
    case 29:  // left, continuing on the previous row
      if (column > 1) {
        column_ = column - 1;
      } else if (row_ > top) {
        --row_;
        column_ = Columns;
      }
      break;
    case 30:
      if (row_ > top) {
        --row_;
      }
      break;
    default:
      if (row_ < bottom) {
        ++row_;
      }
      break;
  }
}

void Console::LineAdvance() {
  if (row_ == Rows || row_ == bottom_) {
    row_ = bottom_;
    ScrollViewport();
  } else {
    ++row_;
  }
  column_ = 1;
}

void Console::ScrollViewport() {
  // The band's rows lie one after another in the grid: one move shifts them.
  if (bottom_ > top_) {
    Cell* const first = &grid_.at(top_, 1);
    std::copy(first + Columns, first + static_cast<std::ptrdiff_t>(bottom_ - top_ + 1) * Columns,
              first);
  }
  BlankRow(bottom_);
  ++scrolls_;
}

void Console::BlankRow(int row) {
  for (int column = 1; column <= Columns; ++column) {
    grid_.at(row, column) = Cell{U' ', foreground_, background_};
  }
  dirty_ = true;
}

// --- Presentation -------------------------------------------------------------

void Console::Present() {
  if (bellOwed_) {
    bellOwed_ = false;
    host_.Bell();
  }
  const CursorView cursor = cursorView();
  if (dirty_ || cursor != shown_) {
    host_.Present(grid_, cursor);
    dirty_ = false;
    shown_ = cursor;
  }
  lastPresent_ = host_.Now();
}

ChildOutcome Console::RunChild(const std::string& program) {
  Present();
  const ChildOutcome outcome = host_.RunChild(program);
  dirty_ = true;
  return outcome;
}

void Console::Idle(TimePoint deadline) {
  Present();
  if (auto key = host_.NextKey(deadline)) {
    AcceptKey(*key);
  }
}

// --- Keyboard -------------------------------------------------------------------

Console::Trap& Console::TrapFor(int key) {
  return traps_.at(static_cast<std::size_t>(key - trap::F1));
}

const Console::Trap& Console::TrapFor(int key) const {
  return traps_.at(static_cast<std::size_t>(key - trap::F1));
}

int Console::Recognise(const KeyPress& key) const {
  if (key.character == 0 && key.scanCode >= scan::F1 && key.scanCode <= scan::F10) {
    return key.scanCode - scan::F1 + trap::F1;
  }
  // Of the cursor keys only the keypad's are trap keys, where the host can
  // tell; the page keys count from either block, since many keyboards have
  // no keypad at all.
  if (key.character == 0 && key.block != KeyBlock::Extended) {
    switch (key.scanCode) {
      case scan::Up:
        return trap::Up;
      case scan::Left:
        return trap::Left;
      case scan::Right:
        return trap::Right;
      case scan::Down:
        return trap::Down;
      default:
        break;
    }
  }
  // The defined keys need their exact shift state, except Num Lock, which
  // plays no part: with it on, the keypad's digit keys type digits and
  // arrive as digits, so a press with a defined key's scan code is that key
  // whatever the Num Lock state (on by default on many systems).
  constexpr auto Compared = static_cast<std::uint8_t>(~shift::NumLock);
  const auto state = static_cast<std::uint8_t>(key.shiftState & Compared);
  for (int n = trap::FirstDefined; n <= TrapKeyCount; ++n) {
    const Trap& t = TrapFor(n);
    if (t.defined && t.scanCode == key.scanCode && (t.shiftState & Compared) == state) {
      return n;
    }
  }
  return 0;
}

void Console::AcceptKey(const KeyPress& key) {
  if (const int n = Recognise(key); n != 0 && TrapFor(n).enabled) {
    Trap& t = TrapFor(n);
    if (!t.pending) {
      t.pending = true;
      t.readyStamp = 0;
      if (!t.held) {
        MarkReady(t);
      }
    }
    return;
  }
  if (bufferedKeystrokes_ >= KeyboardBufferSize) {
    Ring();
    return;
  }
  ++bufferedKeystrokes_;
  keyboard_.push_back(key.character);
  if (key.character == 0) {
    keyboard_.push_back(key.scanCode);
  }
}

void Console::PumpInput() {
  // Every press that has arrived is sorted now, so that a trap key behind
  // typed-ahead text is seen at once.
  const TimePoint now = host_.Now();
  while (auto key = host_.NextKey(now)) {
    AcceptKey(*key);
  }
}

void Console::WaitForKeystroke() {
  PumpInput();
  while (keyboard_.empty()) {
    Present();
    if (auto key = host_.NextKey(TimePoint::max())) {
      AcceptKey(*key);
    }
  }
}

char32_t Console::TakeKeystroke() {
  const char32_t key = keyboard_.front();
  keyboard_.pop_front();
  // A keystroke is gone with its last item: a character, or a scan code
  // behind its 0.
  if (key != 0 || keyboard_.empty() || pendingScan_) {
    --bufferedKeystrokes_;
    pendingScan_ = false;
  } else {
    pendingScan_ = true;
  }
  return key;
}

std::string Console::ReadKey() {
  for (;;) {
    WaitForKeystroke();
    const bool scan = pendingScan_;
    const char32_t key = TakeKeystroke();
    if (scan || key == 0) {
      return std::string{static_cast<char>(key)};
    }
    if (const auto byte = UnicodeToCp437(key)) {
      return std::string{static_cast<char>(*byte)};
    }
    Ring();
  }
}

std::string Console::PollKey() {
  PumpInput();
  while (!keyboard_.empty()) {
    const char32_t key = TakeKeystroke();
    if (key == 0) {
      std::string text(1, '\0');
      if (!keyboard_.empty()) {
        text.push_back(static_cast<char>(TakeKeystroke()));
      }
      return text;
    }
    if (const auto byte = UnicodeToCp437(key)) {
      return std::string{static_cast<char>(*byte)};
    }
    Ring();
  }
  return {};
}

// --- Key traps --------------------------------------------------------------------

bool Console::CheckKey(int key, int first) {
  if (key < first || key > TrapKeyCount) {
    Fail("Illegal function call");
    return false;
  }
  return true;
}

void Console::DefineTrapKey(int key, std::uint8_t shiftState, std::uint8_t scanCode) {
  if (!CheckKey(key, trap::FirstDefined)) {
    return;
  }
  Trap& t = TrapFor(key);
  t.defined = true;
  t.shiftState = shiftState;
  t.scanCode = scanCode;
}

void Console::BindTrap(int key, TrapHandler handler) {
  if (!CheckKey(key, trap::F1)) {
    return;
  }
  TrapFor(key).handler = std::move(handler);
}

void Console::EnableTrap(int key) {
  if (!CheckKey(key, trap::F1)) {
    return;
  }
  Trap& t = TrapFor(key);
  t.enabled = true;
  if (t.held) {
    t.held = false;
    if (t.pending) {
      MarkReady(t);
    }
  }
}

void Console::DisableTrap(int key) {
  if (!CheckKey(key, trap::F1)) {
    return;
  }
  Trap& t = TrapFor(key);
  t.enabled = false;
  t.held = false;
  t.pending = false;
  t.readyStamp = 0;
}

void Console::EndHold(int key) {
  Trap& t = TrapFor(key);
  if (t.enabled && t.held) {
    t.held = false;
    if (t.pending) {
      MarkReady(t);
    }
  }
}

void Console::PollTraps() {
  PumpInput();
  if (host_.Now() - lastPresent_ >= PresentInterval) {
    Present();
  }
  if (trapsSuspended_) {
    return;
  }
  int chosen = 0;
  for (int n = trap::F1; n <= TrapKeyCount; ++n) {
    const Trap& t = TrapFor(n);
    if (t.enabled && t.pending && !t.held && t.readyStamp != 0 && !IsRunning(n) &&
        (chosen == 0 || t.readyStamp < TrapFor(chosen).readyStamp)) {
      chosen = n;
    }
  }
  if (chosen == 0) {
    return;
  }
  Trap& t = TrapFor(chosen);
  t.pending = false;
  t.readyStamp = 0;
  t.held = true;
  running_.at(runningCount_++) = chosen;
  // A copy: the handler may rebind its own key while it runs.
  const TrapHandler handler = t.handler;
  if (handler) {
    handler();  // an unwinding handler leaves its hold to EndHandlers()
  }
  --runningCount_;
  EndHold(chosen);
}

bool Console::IsRunning(int key) const {
  // A key whose handler switched it on again waits until that handler has
  // ended: handlers never nest in themselves, so the stack stays bounded.
  return std::find(running_.begin(), running_.begin() + static_cast<std::ptrdiff_t>(runningCount_),
                   key) != running_.begin() + static_cast<std::ptrdiff_t>(runningCount_);
}

void Console::EndHandlers() {
  while (runningCount_ > 0) {
    EndHold(running_.at(--runningCount_));
  }
}

}  // namespace quire::console
