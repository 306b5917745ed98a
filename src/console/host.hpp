// The console's window on the outside world. The console model never touches
// a file descriptor; a Host shows its grid, hands it key presses, tells the
// time, rings the bell and lends the terminal to a child program. The
// terminal host serves users, the scripted host serves tests.
#pragma once

#include <chrono>
#include <optional>

#include "console/key.hpp"
#include "console/screen.hpp"

namespace quire::console {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

class Host {
 public:
  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  Host(Host&&) = delete;
  Host& operator=(Host&&) = delete;
  virtual ~Host() = default;

  // Make the user see this grid and cursor.
  virtual void present(const Grid& grid, CursorView cursor) = 0;
  // The next key press, waiting for it no later than the deadline; nothing
  // when the deadline passes first. A deadline at or before now() only looks
  // at what has already arrived and never blocks.
  virtual std::optional<KeyPress> nextKey(TimePoint deadline) = 0;
  [[nodiscard]] virtual TimePoint now() const = 0;
  virtual void bell() = 0;
  // Hand the terminal, in its normal modes, to a child program, and take it
  // back afterwards; the next present() repaints everything.
  virtual void releaseTerminal() = 0;
  virtual void reclaimTerminal() = 0;
};

}  // namespace quire::console
