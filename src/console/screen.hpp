// The console's screen: 25 rows by 80 columns of cells, each a code page 437
// byte with a foreground colour 0-15 and a background colour 0-7, plus the
// cursor as the host should show it. Pure data, shared by the console model
// and the hosts that present it.
#pragma once

#include <array>
#include <cstdint>

namespace quire::console {

inline constexpr int Rows = 25;
inline constexpr int Columns = 80;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;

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
