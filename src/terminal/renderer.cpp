// The screen renderer. It remembers the grid the terminal shows, the colours
// last set and where the terminal cursor is, so that an update costs about
// as many bytes as there are changed cells: a CUP where the next changed
// cell is not where the cursor already is (or a rewrite of a few unchanged
// cells when that is shorter), an SGR only when the colours differ from the
// last ones set. A write in column 80 leaves the terminal waiting to wrap,
// so the position is forgotten there and the next output starts with a CUP;
// this is what lets the bottom-right cell be written without scrolling.
#include "terminal/renderer.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "text/utf8.hpp"

namespace quire::terminal {
namespace {

// PC text colours 0-7 (black, blue, green, cyan, red, magenta, brown, light
// grey) as ANSI colour numbers; the bright half adds 8 in both orders.
constexpr std::array<int, 8> AnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

// Updates longer than this are drawn with the cursor hidden, so that it does
// not run across the screen while a slow line delivers them. Small ones are
// not worth the two extra strings.
constexpr std::size_t HideCursorAbove = 64;

void AppendCup(std::string& out, int row, int column) {
  out += "\x1b[";
  if (row != 1 || column != 1) {
    out += std::to_string(row);
    if (column != 1) {
      out += ';';
      out += std::to_string(column);
    }
  }
  out += 'H';
}

// Whether the terminal shows the two cells alike: the same character (and
// marks, and width) on the same background, and the same foreground unless
// the character is blank, whose foreground nobody sees. A page turn then
// leaves alone the rows of blanks that only changed their invisible colour.
bool LookAlike(const Cell& a, const Cell& b) {
  if (a.character != b.character || a.marks != b.marks || a.width != b.width ||
      (a.background & 7U) != (b.background & 7U)) {
    return false;
  }
  const bool blank = (a.character == U' ' || a.character == U'\u00A0') && a.marks[0] == 0;
  return blank || (a.foreground & 15U) == (b.foreground & 15U);
}

// The right half of a wide character: written with its left half, never on
// its own.
bool IsRightHalf(const Grid& grid, int row, int column) {
  return column > 1 && grid.at(row, column).width == console::WideRightHalf &&
         grid.at(row, column - 1).width == console::WideCell;
}

// Appends a character of a cell. The console never puts a control
// character in a cell; should one come all the same, it goes out as U+FFFD
// rather than as a control.
void AppendCharacter(std::string& out, char32_t c) {
  if (c >= 0x20 && c < 0x7F) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
    text::AppendUtf8(out, U'\uFFFD');
  } else {
    text::AppendUtf8(out, c);
  }
}

}  // namespace

ScreenRenderer::ScreenRenderer(TerminalCapabilities caps) : caps_(std::move(caps)) {}

void ScreenRenderer::Invalidate() {
  shownValid_ = false;
  pen_.reset();
  position_.reset();
  cursorVisible_.reset();
}

void ScreenRenderer::AppendPen(std::string& out, std::optional<Pen>& pen, Pen wanted) const {
  if (pen == wanted) {
    return;  // most cells: the colours of the cell before
  }
  std::string params;
  const auto add = [&params](int parameter) {
    if (!params.empty()) {
      params += ';';
    }
    params += std::to_string(parameter);
  };
  const bool brightColours = caps_.colors >= 16;
  const bool bright = wanted.foreground >= 8;
  const int foreground = AnsiOfPc.at(wanted.foreground & 7U);
  const int background = AnsiOfPc.at(wanted.background & 7U);

  if (!pen) {
    add(0);
    if (!brightColours && bright) {
      add(1);
    }
  } else if (!brightColours && (pen->foreground >= 8) != bright) {
    // The colour follows the bold change even where it stays the same: some
    // terminals fix the bright colour when the colour is set, not when drawn.
    add(bright ? 1 : 22);
  }
  if (!pen || pen->foreground != wanted.foreground) {
    add((brightColours && bright ? 90 : 30) + foreground);
  }
  if (!pen || pen->background != wanted.background) {
    add(40 + background);
  }
  if (!params.empty()) {
    out += "\x1b[";
    out += params;
    out += 'm';
  }
  pen = wanted;
}

void ScreenRenderer::AppendCell(std::string& out, std::optional<Pen>& pen, const Cell& cell) const {
  const Pen wanted{.foreground = static_cast<std::uint8_t>(cell.foreground & 15U),
                   .background = static_cast<std::uint8_t>(cell.background & 7U)};
  AppendPen(out, pen, wanted);
  AppendCharacter(out, cell.character);
  for (const char32_t mark : cell.marks) {
    if (mark != 0) {
      AppendCharacter(out, mark);
    }
  }
}

void ScreenRenderer::MoveTo(std::string& out, const Grid& grid, Position target) {
  if (position_ == target) {
    return;
  }
  const Cell& cell = grid.at(target.row, target.column);
  const Pen wanted{.foreground = static_cast<std::uint8_t>(cell.foreground & 15U),
                   .background = static_cast<std::uint8_t>(cell.background & 7U)};

  std::string jump;
  AppendCup(jump, target.row, target.column);
  if (position_ && position_->row == target.row && position_->column < target.column &&
      !IsRightHalf(grid, target.row, position_->column) &&
      target.column - position_->column < static_cast<int>(jump.size())) {
    // Compare the two ways including the colours the target cell needs, as
    // the rewrite may leave the pen somewhere else.
    std::string rewrite;
    std::optional<Pen> rewritePen = pen_;
    for (int column = position_->column; column < target.column; ++column) {
      if (!IsRightHalf(grid, target.row, column)) {
        AppendCell(rewrite, rewritePen, grid.at(target.row, column));
      }
    }
    std::optional<Pen> jumpPen = pen_;
    AppendPen(rewrite, rewritePen, wanted);
    AppendPen(jump, jumpPen, wanted);
    if (rewrite.size() < jump.size()) {
      out += rewrite;
      pen_ = rewritePen;
    } else {
      out += jump;
      pen_ = jumpPen;
    }
  } else {
    out += jump;
  }
  position_ = target;
}

void ScreenRenderer::FitRows(int terminalRows) {
  const int rows = terminalRows < Rows ? Rows - 1 : Rows;
  if (rows != rows_) {
    rows_ = rows;
    Invalidate();
  }
}

Grid ScreenRenderer::Folded(const Grid& grid) {
  Grid folded = grid;
  for (int column = 1; column <= Columns; ++column) {
    folded.at(Rows - 1, column) = grid.at(Rows, column);
    folded.at(Rows, column) = Cell{};
  }
  return folded;
}

std::string ScreenRenderer::Render(const Grid& model, CursorView cursor) {
  std::optional<Grid> folded;
  const Grid& grid = rows_ < Rows ? folded.emplace(Folded(model)) : model;
  std::string body;
  const bool cleared = !shownValid_ && caps_.eraseCharacters;
  if (cleared) {
    // The terminal blanks the program's cells in black itself (and nothing
    // beside them); what is left to write is what differs from a blank
    // screen, as a default cell is a blank on black. ECH leaves the cursor
    // where it is.
    AppendPen(body, pen_, Pen{});
    for (int row = 1; row <= rows_; ++row) {
      AppendCup(body, row, 1);
      body += "\x1b[" + std::to_string(Columns) + "X";
    }
    position_ = Position{.row = rows_, .column = 1};
    shown_ = Grid{};
    shownValid_ = true;
  }
  const bool full = !shownValid_;
  // A full picture is a few bytes per cell; one allocation holds it.
  body.reserve(full ? static_cast<std::size_t>(rows_ * Columns) * 2 : 256);
  for (int row = 1; row <= rows_; ++row) {
    for (int column = 1; column <= Columns; ++column) {
      const Cell& cell = grid.at(row, column);
      if (IsRightHalf(grid, row, column)) {
        continue;  // written with its left half
      }
      const int width = cell.width == console::WideCell && column < Columns ? 2 : 1;
      if (!full && LookAlike(shown_.at(row, column), cell) &&
          (width == 1 || LookAlike(shown_.at(row, column + 1), grid.at(row, column + 1)))) {
        continue;
      }
      MoveTo(body, grid, Position{.row = row, .column = column});
      AppendCell(body, pen_, cell);
      if (column + width <= Columns) {
        position_ = Position{.row = row, .column = column + width};
      } else {
        position_.reset();  // waiting to wrap: only a CUP may follow
      }
    }
  }
  shown_ = grid;
  shownValid_ = true;

  std::string out;
  if (full || cleared || (cursorVisible_ == true && body.size() > HideCursorAbove)) {
    out += caps_.hideCursor;
    cursorVisible_ = false;
  }
  out += body;
  // Folded, the prompt line's cursor is on the terminal's last row.
  const int cursorRow = rows_ < Rows && cursor.row == Rows ? rows_ : cursor.row;
  const Position wanted{.row = std::clamp(cursorRow, 1, rows_),
                        .column = std::clamp(cursor.column, 1, Columns)};
  if (position_ != wanted) {
    AppendCup(out, wanted.row, wanted.column);
    position_ = wanted;
  }
  if (cursorVisible_ != cursor.visible) {
    out += cursor.visible ? caps_.showCursor : caps_.hideCursor;
    cursorVisible_ = cursor.visible;
  }
  return out;
}

}  // namespace quire::terminal
