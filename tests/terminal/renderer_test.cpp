// The renderer against a terminal emulator: whatever the sequence of grids,
// the bytes it writes must leave libvterm showing exactly the last grid and
// cursor, with nothing scrolled, in terminals with and without bright
// colours and with and without autowrap. Small changes must cost few bytes.
#include "terminal/renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/vterm_screen.hpp"
#include "text/cp437.hpp"

namespace quire::terminal {
namespace {

using testsupport::CellColours;
using testsupport::ScreenPosition;
using testsupport::VTermScreen;

void put(Grid& grid, int row, int column, std::string_view bytes, int foreground, int background) {
  for (const char byte : bytes) {
    grid.at(row, column++) =
        Cell{.character = text::Cp437ToUnicode(static_cast<std::uint8_t>(byte)),
             .foreground = static_cast<std::uint8_t>(foreground),
             .background = static_cast<std::uint8_t>(background)};
  }
}

// Every byte, every colour pair, shifted by `seed` so that two patterns
// differ in every cell.
Grid patterned(int seed) {
  Grid grid;
  for (int row = 1; row <= Rows; ++row) {
    for (int column = 1; column <= Columns; ++column) {
      grid.at(row, column) =
          Cell{.character = text::Cp437ToUnicode(
                   static_cast<std::uint8_t>((row * Columns + column + seed) % 256)),
               .foreground = static_cast<std::uint8_t>((row + column + seed) % 16),
               .background = static_cast<std::uint8_t>((row * 3 + column + seed) % 8)};
    }
  }
  return grid;
}

::testing::AssertionResult shows(const VTermScreen& screen, const Grid& grid, CursorView cursor) {
  for (int row = 1; row <= Rows; ++row) {
    for (int column = 1; column <= Columns; ++column) {
      const Cell& cell = grid.at(row, column);
      const char32_t text = screen.cellText(row, column);
      const CellColours colours = screen.cellColours(row, column);
      // Nobody sees the foreground of a blank, so the renderer need not set it.
      const bool blank = cell.character == U' ' || cell.character == U'\u00A0';
      if (text != cell.character || (!blank && colours.foreground != cell.foreground) ||
          colours.background != cell.background) {
        return ::testing::AssertionFailure()
               << "cell " << row << "," << column << ": shows U+" << std::hex
               << static_cast<std::uint32_t>(text) << std::dec << " in " << colours.foreground
               << "/" << colours.background << ", wanted U+" << std::hex
               << static_cast<std::uint32_t>(cell.character) << std::dec << " in "
               << int{cell.foreground} << "/" << int{cell.background};
      }
    }
  }
  const ScreenPosition wanted{.row = cursor.row, .column = std::min(cursor.column, Columns)};
  if (screen.cursor() != wanted) {
    return ::testing::AssertionFailure()
           << "cursor at " << screen.cursor().row << "," << screen.cursor().column;
  }
  if (screen.cursorVisible() != cursor.visible) {
    return ::testing::AssertionFailure() << "cursor visibility " << screen.cursorVisible();
  }
  if (screen.scrolledLines() != 0) {
    return ::testing::AssertionFailure() << screen.scrolledLines() << " lines scrolled";
  }
  return ::testing::AssertionSuccess();
}

struct Terminal {
  const char* name;
  int colors;
  bool autowrap;
  bool eraseCharacters = false;
};

// Test names and messages show the terminal by its name, not its bytes.
void PrintTo(const Terminal& terminal, std::ostream* os) {
  *os << terminal.name;
}

// A terminal as the parameter describes it, covered in '#' in bold yellow
// on magenta, which the first picture must cover.
VTermScreen ScrambledTerminal(const Terminal& terminal) {
  VTermScreen screen;
  if (!terminal.autowrap) {
    screen.Feed("\x1b[?7l");
  }
  screen.Feed("\x1b[1;33;45m");
  for (int row = 1; row <= Rows; ++row) {
    screen.Feed("\x1b[" + std::to_string(row) + "H" + std::string(Columns, '#'));
  }
  screen.Feed("\x1b[3;5H");
  return screen;
}

ScreenRenderer RendererFor(const Terminal& terminal) {
  return ScreenRenderer(
      TerminalCapabilities{.colors = terminal.colors, .eraseCharacters = terminal.eraseCharacters});
}

class RendererSequenceTest : public ::testing::TestWithParam<Terminal> {};

TEST_P(RendererSequenceTest, TerminalShowsEveryGridOfASequence) {
  struct Step {
    const char* what;
    std::function<void(Grid&, CursorView&)> change;
  };
  const std::vector<Step> steps = {
      {"blank screen", [](Grid&, CursorView&) {}},
      {"text in bright and dark colours",
       [](Grid& g, CursorView& c) {
         put(g, 3, 10, "Hello, world", 14, 1);
         put(g, 4, 1, "Name:", 15, 4);
         put(g, 4, 7, "dim", 8, 7);
         put(g, 4, 11, "plain", 7, 0);
         c = {.row = 3, .column = 22, .visible = true};
       }},
      {"box",
       [](Grid& g, CursorView&) {
         put(g, 6, 5, "\xc9\xcd\xcd\xcd\xcd\xcd\xcd", 11, 1);
         for (int row = 7; row <= 9; ++row) {
           put(g, row, 5, "\xba", 11, 1);
         }
       }},
      {"accented letters ending in column 80, then the next row",
       [](Grid& g, CursorView&) {
         put(g, 10, 78, "\x82\x8a\x94", 13, 2);
         put(g, 11, 1, "x", 12, 3);
       }},
      {"glyph bytes 0-31",
       [](Grid& g, CursorView& c) {
         for (int byte = 0; byte < 32; ++byte) {
           g.at(12, byte + 1) =
               Cell{.character = text::Cp437ToUnicode(static_cast<std::uint8_t>(byte)),
                    .foreground = static_cast<std::uint8_t>(byte % 16),
                    .background = static_cast<std::uint8_t>(byte % 8)};
         }
         c = {.row = 12, .column = 33, .visible = true};
       }},
      {"changes with short unchanged gaps",
       [](Grid& g, CursorView&) {
         put(g, 3, 10, "J", 9, 5);
         put(g, 3, 12, "L", 14, 1);
         put(g, 3, 15, "!", 10, 6);
       }},
      {"column 80 and the bottom-right cell, cursor past the end",
       [](Grid& g, CursorView& c) {
         put(g, 1, 80, "\xbb", 15, 6);
         put(g, 25, 79, "AZ", 0, 7);
         c = {.row = 25, .column = 81, .visible = true};
       }},
      {"only the bottom-right cell, cursor elsewhere",
       [](Grid& g, CursorView& c) {
         put(g, 25, 80, "\xdb", 4, 3);
         c = {.row = 1, .column = 1, .visible = false};
       }},
      {"a colour change alone", [](Grid& g, CursorView&) { g.at(3, 11).foreground = 2; }},
      {"the whole screen", [](Grid& g, CursorView&) { g = patterned(0); }},
      {"the whole screen again",
       [](Grid& g, CursorView& c) {
         g = patterned(7);
         c = {.row = 13, .column = 40, .visible = true};
       }},
      {"the cursor alone",
       [](Grid&, CursorView& c) { c = {.row = 24, .column = 2, .visible = false}; }},
      {"back to blank", [](Grid& g, CursorView&) { g = Grid{}; }},
  };

  // Whatever the terminal showed before is covered by the first picture.
  VTermScreen screen = ScrambledTerminal(GetParam());
  ScreenRenderer renderer = RendererFor(GetParam());
  Grid grid;
  CursorView cursor;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(grid, cursor);
    screen.Feed(renderer.Render(grid, cursor));
    ASSERT_TRUE(shows(screen, grid, cursor));
  }
}

// Each colour and its bright twin differ only in the bright bit (6 and 14,
// say): text whose foreground turns bright, or dark again, must be written
// anew, though its character and background stay.
TEST_P(RendererSequenceTest, TextTurningBrightOrDarkIsRepainted) {
  VTermScreen screen = ScrambledTerminal(GetParam());
  ScreenRenderer renderer = RendererFor(GetParam());
  Grid grid;
  const CursorView cursor{.row = 1, .column = 1, .visible = false};
  for (int colour = 0; colour < 8; ++colour) {
    put(grid, 5, 1 + 2 * colour, "Ab", colour, 0);
    put(grid, 6, 1 + 2 * colour, "Cd", colour + 8, 1);
  }
  screen.Feed(renderer.Render(grid, cursor));
  ASSERT_TRUE(shows(screen, grid, cursor));
  for (const int round : {1, 2}) {
    SCOPED_TRACE(round == 1 ? "turned over" : "turned back");
    for (int column = 1; column <= 16; ++column) {
      grid.at(5, column).foreground ^= 8U;
      grid.at(6, column).foreground ^= 8U;
    }
    screen.Feed(renderer.Render(grid, cursor));
    EXPECT_TRUE(shows(screen, grid, cursor));
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, RendererSequenceTest,
                         ::testing::Values(Terminal{"sixteen_colours", 16, true},
                                           Terminal{"eight_colours", 8, true},
                                           Terminal{"sixteen_colours_no_autowrap", 16, false},
                                           Terminal{"eight_colours_no_autowrap", 8, false},
                                           Terminal{"erasing_sixteen_colours", 16, true, true},
                                           Terminal{"erasing_eight_colours", 8, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class RendererTest : public ::testing::Test {
 protected:
  std::string Present() {
    std::string bytes = renderer_.Render(grid_, cursor_);
    screen_.Feed(bytes);
    return bytes;
  }

  VTermScreen screen_;
  ScreenRenderer renderer_;
  Grid grid_ = patterned(3);
  CursorView cursor_{.row = 20, .column = 40, .visible = true};
};

TEST_F(RendererTest, NothingChangedWritesNothing) {
  Present();
  EXPECT_EQ(Present(), "");
}

TEST_F(RendererTest, SmallChangesCostAFewBytes) {
  struct Edit {
    const char* what;
    std::vector<std::pair<ScreenPosition, Cell>> cells;
    std::size_t atMost;
  };
  constexpr Cell kBlueOnRed{.character = 'q', .foreground = 9, .background = 4};
  constexpr Cell kAlsoBlueOnRed{.character = 'r', .foreground = 9, .background = 4};
  constexpr Cell kBox{.character = U'\u2550', .foreground = 15, .background = 1};
  constexpr Cell kBottomRight{.character = 'z', .foreground = 0, .background = 7};
  // A jump (8 bytes at most), new colours (8), a character (3) and the jump
  // back to the cursor (8); without new colours, 19.
  constexpr std::size_t kOneCell = 27;
  constexpr std::size_t kOneCellSameColours = 19;
  // Applied one after the other: the second finds the colours the first set.
  // Two changes one cell apart cost no more than one, whether the cell
  // between is rewritten or jumped over, whichever is shorter.
  const std::vector<Edit> edits = {
      {"a letter in new colours", {{{5, 5}, kBlueOnRed}}, kOneCell},
      {"a letter in the colours last set", {{{5, 5}, kAlsoBlueOnRed}}, kOneCellSameColours},
      {"a box character", {{{25, 1}, kBox}}, kOneCell},
      {"the bottom-right cell", {{{25, 80}, kBottomRight}}, kOneCell},
      {"two letters one apart, the one between in the same colours",
       {{{5, 4}, kBlueOnRed}, {{5, 6}, kAlsoBlueOnRed}},
       kOneCell},
      {"two letters one apart, the one between in other colours",
       {{{6, 4}, kBlueOnRed}, {{6, 6}, kBlueOnRed}},
       kOneCell},
  };
  const std::size_t full = Present().size();
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    for (const auto& [position, cell] : edit.cells) {
      grid_.at(position.row, position.column) = cell;
    }
    const std::string bytes = Present();
    EXPECT_LE(bytes.size(), edit.atMost);
    EXPECT_LT(bytes.size() * 50, full);
    EXPECT_TRUE(shows(screen_, grid_, cursor_));
  }
}

TEST_F(RendererTest, BlanksThatOnlyChangeTheirForegroundAreLeftAlone) {
  for (int column = 1; column <= Columns; ++column) {
    grid_.at(7, column) = Cell{.character = ' ', .foreground = 10, .background = 0};
  }
  Present();
  for (int column = 1; column <= Columns; ++column) {
    grid_.at(7, column).foreground = 14;  // as after a frame drawn in another colour
  }
  EXPECT_EQ(Present(), "");
  grid_.at(7, 9).character = 'x';  // a visible change still goes out
  EXPECT_NE(Present(), "");
  EXPECT_TRUE(shows(screen_, grid_, cursor_));
}

TEST_F(RendererTest, InvalidateRepaintsAScrambledScreen) {
  Present();
  screen_.Feed("\x1b[1;31;42m\x1b[5;5Hjunk\x1b[2J\x1b[10;70Hmore junk\x1b[?25l");
  ASSERT_FALSE(shows(screen_, grid_, cursor_));
  EXPECT_EQ(Present(), "") << "the renderer cannot know";
  renderer_.Invalidate();
  Present();
  EXPECT_TRUE(shows(screen_, grid_, cursor_));
}

// On 24 rows the picture folds: rows 1 to 23 as they are, row 25 on row 24,
// the lower rule (row 24) left out; nothing scrolls, the prompt line's
// cursor is on row 24, and a change of size repaints in full.
TEST(RendererFolded, At24RowsRow25ShowsOnRow24) {
  for (const bool erase : {false, true}) {
    ScreenRenderer renderer(TerminalCapabilities{.eraseCharacters = erase});
    renderer.FitRows(24);
    VTermScreen screen(24, Columns);
    for (const int seed : {0, 7}) {
      const Grid grid = patterned(seed);
      screen.Feed(renderer.Render(grid, CursorView{.row = Rows, .column = 9, .visible = true}));
      for (int row = 1; row <= 24; ++row) {
        const int from = row < 24 ? row : Rows;
        for (int column = 1; column <= Columns; ++column) {
          ASSERT_EQ(screen.cellText(row, column), grid.at(from, column).character)
              << "erase " << erase << ", seed " << seed << ", cell " << row << "," << column;
        }
      }
      EXPECT_EQ(screen.cursor(), (ScreenPosition{.row = 24, .column = 9}));
      EXPECT_EQ(screen.scrolledLines(), 0);
    }
    const Grid last = patterned(7);
    EXPECT_EQ(renderer.Render(last, CursorView{.row = Rows, .column = 9, .visible = true}), "");
    renderer.FitRows(25);
    EXPECT_GT(renderer.Render(last, CursorView{.row = Rows, .column = 9, .visible = true}).size(),
              static_cast<std::size_t>(Rows * Columns))
        << "back at 25 rows the whole picture is written again";
  }
}

// A wide character goes out once, over its two cells, and a combining mark
// right behind its character; the renderer's idea of where the terminal's
// cursor stands stays true, so the cells written after them land where
// they belong, in a full picture and in a change.
TEST(RendererWide, WideCharactersAndMarksKeepTheColumnsTrue) {
  Grid grid;
  const auto put = [&grid](int column, char32_t c, std::uint8_t width, char32_t mark = 0) {
    grid.at(3, column) = Cell{.character = c, .width = width, .marks = {mark}};
  };
  put(1, U'\u65E5', console::WideCell);
  put(2, U' ', console::WideRightHalf);
  put(3, U'e', console::NarrowCell, U'\u0301');
  put(4, U'x', console::NarrowCell);
  put(79, U'\u672C', console::WideCell);
  put(80, U' ', console::WideRightHalf);
  ScreenRenderer renderer;
  VTermScreen screen;
  const std::string first = renderer.Render(grid, CursorView{.row = 3, .column = 5});
  screen.Feed(first);
  EXPECT_EQ(screen.cellText(3, 1), U'\u65E5');
  EXPECT_EQ(screen.cellText(3, 3), U'e');
  EXPECT_EQ(screen.cellText(3, 4), U'x');
  EXPECT_EQ(screen.cellText(3, 79), U'\u672C');
  EXPECT_EQ(screen.cursor(), (ScreenPosition{.row = 3, .column = 5}));
  EXPECT_EQ(screen.scrolledLines(), 0);
  EXPECT_NE(first.find("e\u0301x"), std::string::npos) << "the mark goes out with its letter";

  // The wide character becomes two narrow ones, and the letter after the
  // mark changes: each lands in its own column.
  put(1, U'a', console::NarrowCell);
  put(2, U'b', console::NarrowCell);
  put(4, U'y', console::NarrowCell);
  screen.Feed(renderer.Render(grid, CursorView{.row = 3, .column = 5}));
  EXPECT_EQ(screen.cellText(3, 1), U'a');
  EXPECT_EQ(screen.cellText(3, 2), U'b');
  EXPECT_EQ(screen.cellText(3, 3), U'e');
  EXPECT_EQ(screen.cellText(3, 4), U'y');
  EXPECT_EQ(screen.cellText(3, 79), U'\u672C');
}

}  // namespace
}  // namespace quire::terminal
