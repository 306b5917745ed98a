// Bright colours (8-15) in a terminal that has 16 colours are drawn with
// their own colour numbers, never as bold: bold would also thicken the
// letters, and the screen would not look like the PC's. Only an 8-colour
// terminal gets bold, as its one way to show them bright. libvterm keeps
// bold apart from the colour, so the renderer's bytes are read back here
// cell by cell.
#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "terminal/renderer.hpp"

namespace quire::terminal {
namespace {

struct FreeTerminal {
  void operator()(VTerm* terminal) const { vterm_free(terminal); }
};

struct Drawn {
  bool bold;
  int ansiForeground;  // -1: not one of the 16 indexed colours
};

class Terminal {
 public:
  Terminal() : terminal_(vterm_new(Rows, Columns)) {
    vterm_set_utf8(terminal_.get(), 1);
    vterm_screen_reset(vterm_obtain_screen(terminal_.get()), 1);
  }
  void Feed(const std::string& bytes) {
    vterm_input_write(terminal_.get(), bytes.data(), bytes.size());
  }
  [[nodiscard]] Drawn at(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vterm_obtain_screen(terminal_.get()),
                          VTermPos{.row = row - 1, .col = column - 1}, &cell);
    int ansi = -1;
    if (VTERM_COLOR_IS_INDEXED(&cell.fg)) {
      ansi = cell.fg.indexed.idx;
    } else if (VTERM_COLOR_IS_RGB(&cell.fg)) {
      VTermState* state = vterm_obtain_state(terminal_.get());
      for (int index = 0; index < 16; ++index) {
        VTermColor entry{};
        vterm_state_get_palette_color(state, index, &entry);
        if (vterm_color_is_equal(&entry, &cell.fg) != 0) {
          ansi = index;
          break;
        }
      }
    }
    return Drawn{.bold = cell.attrs.bold != 0, .ansiForeground = ansi};
  }

 private:
  std::unique_ptr<VTerm, FreeTerminal> terminal_;
};

// PC colour order to ANSI order for colours 0-7.
constexpr std::array<int, 8> AnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

// Row 3 holds the sixteen foregrounds from 0 up, row 4 from 15 down, so
// that every change of pen is seen both ways.
Grid SixteenForegrounds() {
  Grid grid;
  for (int colour = 0; colour < 16; ++colour) {
    grid.at(3, colour + 1) =
        Cell{.character = 'A', .foreground = static_cast<std::uint8_t>(colour)};
    grid.at(4, colour + 1) =
        Cell{.character = 'B', .foreground = static_cast<std::uint8_t>(15 - colour)};
  }
  return grid;
}

TEST(BrightColours, SixteenColourTerminalsNeverDrawBold) {
  ScreenRenderer renderer(TerminalCapabilities{.colors = 16});
  Terminal terminal;
  terminal.Feed(renderer.Render(SixteenForegrounds(), CursorView{}));
  for (int column = 1; column <= 16; ++column) {
    for (const int row : {3, 4}) {
      const int pc = row == 3 ? column - 1 : 16 - column;
      SCOPED_TRACE(testing::Message() << "row " << row << " colour " << pc);
      const Drawn drawn = terminal.at(row, column);
      EXPECT_FALSE(drawn.bold);
      EXPECT_EQ(drawn.ansiForeground, AnsiOfPc.at(static_cast<std::size_t>(pc & 7)) + (pc & 8));
    }
  }
}

TEST(BrightColours, EightColourTerminalsShowBrightAsBold) {
  ScreenRenderer renderer(TerminalCapabilities{.colors = 8});
  Terminal terminal;
  terminal.Feed(renderer.Render(SixteenForegrounds(), CursorView{}));
  for (int column = 1; column <= 16; ++column) {
    const int pc = column - 1;
    SCOPED_TRACE(pc);
    const Drawn drawn = terminal.at(3, column);
    EXPECT_EQ(drawn.bold, pc >= 8);
    EXPECT_EQ(drawn.ansiForeground, AnsiOfPc.at(static_cast<std::size_t>(pc & 7)));
  }
}

}  // namespace
}  // namespace quire::terminal
