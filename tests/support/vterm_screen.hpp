// A terminal in memory for tests: libvterm, fed the bytes that the renderer
// or a host writes, read back in the program's own terms (code points, PC
// palette colour numbers, rows and columns counted from 1), so that a test
// can hold what a user would see against a Grid.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console/screen.hpp"

// libvterm's types; only the .cpp needs its header.
struct VTerm;

namespace quire::testsupport {

// A colour that no SGR set (the terminal's default) or that is not one of
// the 16 palette colours.
inline constexpr int kNoColour = -1;

struct CellColours {
  int foreground = kNoColour;  // 0-15, bold counting as bright as on xterm
  int background = kNoColour;  // 0-7, or 8-15 if something set a bright one
  friend bool operator==(const CellColours&, const CellColours&) = default;
};

struct ScreenPosition {
  int row = 1;
  int column = 1;
  friend bool operator==(const ScreenPosition&, const ScreenPosition&) = default;
};

class VTermScreen {
 public:
  explicit VTermScreen(int rows = console::Rows, int columns = console::Columns);

  void Feed(std::string_view bytes);

  // A blank (never written) cell reads as a space.
  [[nodiscard]] char32_t cellText(int row, int column) const;
  [[nodiscard]] CellColours cellColours(int row, int column) const;
  [[nodiscard]] ScreenPosition cursor() const;
  [[nodiscard]] bool cursorVisible() const;
  // The row as UTF-8, without its trailing blanks.
  [[nodiscard]] std::string rowText(int row) const;
  // Lines that left the top of the screen since construction.
  [[nodiscard]] int scrolledLines() const;

 private:
  // Throws std::out_of_range for a cell off the screen.
  void requireCell(int row, int column) const;

  struct Deleter {
    void operator()(VTerm* terminal) const;
  };
  // What libvterm reports through callbacks; on the heap so that its address,
  // handed to libvterm, survives a move of the screen.
  struct Events {
    bool cursorVisible = true;
    int scrolledLines = 0;
  };

  int rows_;
  int columns_;
  std::string unfinished_;  // the start of a UTF-8 character the next Feed ends
  std::unique_ptr<Events> events_;
  std::unique_ptr<VTerm, Deleter> terminal_;
};

}  // namespace quire::testsupport
