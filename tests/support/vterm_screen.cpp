// libvterm behind the test terminal. The screen layer keeps the cells; its
// callbacks count scrolled lines and follow cursor visibility. Colours come
// back as palette indices (or, from a libvterm that converts them, as RGB
// matched against its own palette) and are turned from ANSI order into the
// PC order the grid uses. libvterm keeps bold apart from the colour, while
// xterm and most 8-colour terminals draw bold colours 0-7 bright, so bold
// is folded into the foreground here.
#include "support/vterm_screen.hpp"

#include <vterm.h>

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "text/cp437.hpp"
#include "text/utf8.hpp"

namespace quire::testsupport {
namespace {

// ANSI colours 0-7 in PC order and back: the table is its own inverse.
constexpr std::array<int, 8> kPcOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

int toPcColour(const VTermState* state, VTermColor colour, bool isForeground) {
  if ((isForeground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) ||
      (!isForeground && VTERM_COLOR_IS_DEFAULT_BG(&colour))) {
    return kNoColour;
  }
  int ansi = kNoColour;
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    ansi = colour.indexed.idx;
  } else {
    for (int index = 0; index < 16; ++index) {
      VTermColor entry{};
      vterm_state_get_palette_color(state, index, &entry);
      if (entry.rgb.red == colour.rgb.red && entry.rgb.green == colour.rgb.green &&
          entry.rgb.blue == colour.rgb.blue) {
        ansi = index;
        break;
      }
    }
  }
  if (ansi < 0 || ansi >= 16) {
    return kNoColour;
  }
  return kPcOfAnsi.at(static_cast<std::size_t>(ansi & 7)) + (ansi & 8);
}

VTermScreenCell readCell(VTerm* terminal, int row, int column) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(vterm_obtain_screen(terminal), VTermPos{.row = row - 1, .col = column - 1},
                        &cell);
  return cell;
}

}  // namespace

void VTermScreen::Deleter::operator()(VTerm* terminal) const {
  vterm_free(terminal);
}

VTermScreen::VTermScreen(int rows, int columns)
    : rows_(rows),
      columns_(columns),
      events_(std::make_unique<Events>()),
      terminal_(vterm_new(rows, columns)) {
  if (!terminal_) {
    throw std::runtime_error("vterm_new failed");
  }
  vterm_set_utf8(terminal_.get(), 1);
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) {
        static_cast<Events*>(user)->cursorVisible = value->boolean != 0;
      }
      return 1;
    };
    c.sb_pushline = [](int /*cols*/, const VTermScreenCell* /*cells*/, void* user) {
      ++static_cast<Events*>(user)->scrolledLines;
      return 1;
    };
    return c;
  }();
  ::VTermScreen* screen = vterm_obtain_screen(terminal_.get());
  vterm_screen_set_callbacks(screen, &callbacks, events_.get());
  vterm_screen_reset(screen, 1);
}

// libvterm decodes a UTF-8 character wrongly when one write ends inside it
// after other text and the next write brings the rest (it shows replacement
// characters and shifts the row), so an unfinished character at the end of
// a write is held back and sent with the next.
void VTermScreen::Feed(std::string_view bytes) {
  std::string data = std::move(unfinished_);
  data += bytes;
  std::size_t keep = data.size();
  for (std::size_t back = 1; back <= 3 && back <= data.size(); ++back) {
    const auto byte = static_cast<unsigned char>(data[data.size() - back]);
    if ((byte & 0xC0U) == 0x80U) {
      continue;  // a continuation byte: look further back for its lead
    }
    const std::size_t length = (byte & 0xE0U) == 0xC0U   ? 2
                               : (byte & 0xF0U) == 0xE0U ? 3
                               : (byte & 0xF8U) == 0xF0U ? 4
                                                         : 1;
    if (length > back) {
      keep = data.size() - back;
    }
    break;
  }
  unfinished_ = data.substr(keep);
  vterm_input_write(terminal_.get(), data.data(), keep);
}

void VTermScreen::requireCell(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) {
    throw std::out_of_range("no such cell on the test terminal");
  }
}

char32_t VTermScreen::cellText(int row, int column) const {
  requireCell(row, column);
  const VTermScreenCell cell = readCell(terminal_.get(), row, column);
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

CellColours VTermScreen::cellColours(int row, int column) const {
  requireCell(row, column);
  const VTermScreenCell cell = readCell(terminal_.get(), row, column);
  const VTermState* state = vterm_obtain_state(terminal_.get());
  CellColours colours{.foreground = toPcColour(state, cell.fg, true),
                      .background = toPcColour(state, cell.bg, false)};
  if (cell.attrs.bold != 0 && colours.foreground >= 0 && colours.foreground < 8) {
    colours.foreground += 8;
  }
  return colours;
}

ScreenPosition VTermScreen::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(terminal_.get()), &position);
  return ScreenPosition{.row = position.row + 1, .column = position.col + 1};
}

bool VTermScreen::cursorVisible() const {
  return events_->cursorVisible;
}

std::string VTermScreen::rowText(int row) const {
  std::string text;
  std::size_t kept = 0;
  for (int column = 1; column <= columns_; ++column) {
    const char32_t character = cellText(row, column);
    text::AppendUtf8(text, character);
    if (character != U' ') {
      kept = text.size();
    }
  }
  text.resize(kept);
  return text;
}

int VTermScreen::scrolledLines() const {
  return events_->scrolledLines;
}

}  // namespace quire::testsupport
