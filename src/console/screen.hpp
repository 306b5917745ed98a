// The console's screen: 25 rows by 80 columns of cells, each a Unicode
// character (with the combining marks drawn over it) in a foreground colour
// 0-15 on a background colour 0-7, plus the cursor as the host should show
// it. A wide character takes two cells. Pure data, shared by the console
// model and the hosts that present it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quire::console {

inline constexpr int Rows = 25;
inline constexpr int Columns = 80;

// A character's cells: 1 for most; 2 for the left half of a wide one (CJK,
// most emoji), whose right half is the next cell, of width 0, showing
// nothing of its own.
inline constexpr std::uint8_t NarrowCell = 1;
inline constexpr std::uint8_t WideCell = 2;
inline constexpr std::uint8_t WideRightHalf = 0;
// Combining marks a cell keeps over its character; more are dropped. One
// covers the accents that text in a decomposed form puts on a letter; each
// more would make every cell of every grid four bytes larger, and the grids
// are copied and compared at every picture.
inline constexpr std::size_t MarksPerCell = 1;

struct Cell {
  // Never a control character: the console shows those as glyphs.
  char32_t character = U' ';
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  std::uint8_t width = NarrowCell;
  // Combining marks in the order they came; 0 where there is none.
  std::array<char32_t, MarksPerCell> marks{};

  friend bool operator==(const Cell&, const Cell&) = default;
};

// Rows and columns count from 1, as everywhere in the program.
class Grid {
 public:
  Cell& at(int row, int column) { return cells_[Index(row, column)]; }
  [[nodiscard]] const Cell& at(int row, int column) const { return cells_[Index(row, column)]; }

  friend bool operator==(const Grid&, const Grid&) = default;

 private:
  static constexpr std::size_t Index(int row, int column) {
    return static_cast<std::size_t>(row - 1) * Columns + static_cast<std::size_t>(column - 1);
  }
  std::array<Cell, static_cast<std::size_t>(Rows* Columns)> cells_{};
};

// Where the host shows the cursor. A cursor past the end of a row (column 81)
// is shown in column 80.
struct CursorView {
  int row = 1;
  int column = 1;
  bool visible = false;

  friend bool operator==(const CursorView&, const CursorView&) = default;
};

}  // namespace quire::console
