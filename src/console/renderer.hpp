// The grid to terminal bytes. Keeps the grid that the terminal shows and,
// for each new grid, writes only the cells that changed: cursor moves,
// 16-colour SGR and UTF-8 through the code page 437 table, all in one string
// that the terminal host writes at once.
#pragma once

#include <optional>
#include <string>

#include "console/screen.hpp"

namespace quire::console {

struct TerminalCapabilities {
  // Number of colours the terminal has (terminfo "colors"): with 16 or more,
  // bright foregrounds are SGR 90-97, otherwise bold with 30-37.
  int colors = 16;
  // Cursor visibility strings (terminfo civis / cnorm).
  std::string hideCursor = "\x1b[?25l";
  std::string showCursor = "\x1b[?25h";
};

class ScreenRenderer {
 public:
  explicit ScreenRenderer(TerminalCapabilities caps = {});

  // The bytes that bring the terminal from what it shows to `grid` and
  // `cursor`. After construction or invalidate() every cell is written.
  std::string render(const Grid& grid, CursorView cursor);
  // Forget what the terminal shows (after a resize, SIGCONT, a child program).
  void invalidate();

 private:
  // (implementation state)
};

}  // namespace quire::console
