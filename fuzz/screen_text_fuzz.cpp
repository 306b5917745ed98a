// Fuzzes the console's output rule for UTF-8 text and the renderer behind
// it. The first input bytes choose where the text starts (row and column),
// the viewport's band and whether the text is UTF-8 or code page 437; the
// rest is the text, written in pieces as the viewer writes a record's lines.
// Afterwards every wide character stands whole (its right half right behind
// it, never a half alone), no cell holds a control character, and the
// renderer, asked again for the picture it has just drawn, writes nothing.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "terminal/renderer.hpp"

namespace {

using quire::console::Cell;
using quire::console::Columns;
using quire::console::Grid;
using quire::console::Rows;

void Check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

// The world as far as writing needs it: no keys, a clock that stands still.
class QuietHost final : public quire::console::Host {
 public:
  void Present(const Grid& /*grid*/, quire::console::CursorView /*cursor*/) override {}
  std::optional<quire::console::KeyPress> NextKey(quire::console::TimePoint /*deadline*/) override {
    return std::nullopt;
  }
  [[nodiscard]] quire::console::TimePoint Now() const override { return {}; }
  void Bell() override {}
  quire::console::ChildOutcome RunChild(const std::string& /*program*/) override {
    return quire::console::ChildOutcome::Ran;
  }
};

bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

void CheckGrid(const Grid& grid) {
  for (int row = 1; row <= Rows; ++row) {
    for (int column = 1; column <= Columns; ++column) {
      const Cell& cell = grid.at(row, column);
      Check(!IsControl(cell.character));
      for (const char32_t mark : cell.marks) {
        Check(mark == 0 || !IsControl(mark));
      }
      if (cell.width == quire::console::WideCell) {
        Check(column < Columns);
        Check(grid.at(row, column + 1).width == quire::console::WideRightHalf);
      }
      if (cell.width == quire::console::WideRightHalf) {
        Check(column > 1 && grid.at(row, column - 1).width == quire::console::WideCell);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) {
    return 0;
  }
  QuietHost host;
  quire::console::Console console(host);
  const int top = 2 + data[2] % 10;
  const int bottom = top + data[3] % (Rows - top);
  console.SetViewport(top, bottom);
  console.PlaceCursor(top + data[0] % (bottom - top + 1), 1 + data[1] % Columns);
  const auto charset =
      (data[2] & 0x80U) != 0 ? quire::text::Charset::Cp437 : quire::text::Charset::Utf8;
  const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);
  // Pieces as lines: each newline in the input starts a line of its own.
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    console.WriteLine("");
    console.WriteText(text.substr(start, end - start), charset);
    start = end + 1;
  }
  CheckGrid(console.grid());

  quire::terminal::ScreenRenderer renderer;
  (void)renderer.Render(console.grid(), console.cursorView());
  Check(renderer.Render(console.grid(), console.cursorView()).empty());
  renderer.FitRows(Rows - 1);
  (void)renderer.Render(console.grid(), console.cursorView());
  Check(renderer.Render(console.grid(), console.cursorView()).empty());
  return 0;
}
