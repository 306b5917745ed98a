// The grid to terminal bytes. Keeps the grid that the terminal shows and,
// for each new grid, writes only the cells that changed: cursor moves,
// 16-colour SGR and UTF-8 through the code page 437 table, all in one string
// that the terminal host writes at once.
//
// On a terminal of exactly 24 rows the picture is folded: rows 1 to 23 as
// they are, the lower rule (row 24) left out and row 25's line shown on row
// 24. The program's screens stay 25 rows everywhere else; only here, where
// the picture meets the terminal, is one row dropped.
#pragma once

#include <optional>
#include <string>

#include "terminal/console_names.hpp"

namespace quire::terminal {

struct TerminalCapabilities {
  // Number of colours the terminal has (terminfo "colors"): with 16 or more,
  // bright foregrounds are SGR 90-97, otherwise bold with 30-37.
  int colors = 16;
  // Whether the terminal erases characters in place (ECH, terminfo ech) and
  // fills what it erases with the background colour in use (terminfo bce):
  // then a full picture starts by erasing its 80 x 25 cells in black, row by
  // row, and writes only the cells that are not blank on black.
  bool eraseCharacters = false;
  // Cursor visibility strings (terminfo civis / cnorm).
  std::string hideCursor = "\x1b[?25l";
  std::string showCursor = "\x1b[?25h";
};

class ScreenRenderer {
 public:
  explicit ScreenRenderer(TerminalCapabilities caps = {});

  // The bytes that bring the terminal from what it shows to `model` and
  // `cursor`. After construction or Invalidate() every cell is written.
  std::string Render(const Grid& model, CursorView cursor);
  // Forget what the terminal shows (after a resize, SIGCONT, a child program).
  void Invalidate();
  // How many rows the terminal has; below 25 the picture is folded into 24
  // (the caller shows no picture on fewer). A change repaints everything.
  void FitRows(int terminalRows);

 private:
  // The colours the terminal writes with, in PC palette numbers.
  struct Pen {
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    friend bool operator==(const Pen&, const Pen&) = default;
  };
  struct Position {
    int row = 1;
    int column = 1;
    friend bool operator==(const Position&, const Position&) = default;
  };

  // Appends the SGR that turns `pen` into `wanted` (nothing when they agree)
  // and records the new pen. An unknown pen is reset and set in full.
  void AppendPen(std::string& out, std::optional<Pen>& pen, Pen wanted) const;
  // Appends the cell's colours and character; the cursor advances over it.
  void AppendCell(std::string& out, std::optional<Pen>& pen, const Cell& cell) const;
  // Brings the terminal cursor to a cell about to be written, by rewriting
  // the unchanged cells before it when that is shorter than a jump.
  void MoveTo(std::string& out, const Grid& grid, Position target);

  // The grid with row 25's line on row 24 and row 25 blank.
  [[nodiscard]] static Grid Folded(const Grid& grid);

  TerminalCapabilities caps_;
  int rows_ = Rows;  // the rows the picture takes: 25, or 24 when folded
  Grid shown_;       // what the terminal shows, when shownValid_
  bool shownValid_ = false;
  std::optional<Pen> pen_;  // the terminal's colours; unknown after Invalidate()
  // Where the next character lands; unknown after Invalidate() and after a
  // write in the last column (the terminal may be waiting to wrap).
  std::optional<Position> position_;
  std::optional<bool> cursorVisible_;
};

}  // namespace quire::terminal
