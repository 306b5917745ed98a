// The console's window on the outside world. The console model never touches
// a file descriptor; a Host shows its grid, hands it key presses, tells the
// time, rings the bell and lends the terminal to a child program. The
// terminal host serves users, the scripted host serves tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "console/key.hpp"
#include "console/screen.hpp"

namespace quire::console {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

// How a child program lent the terminal fared.
enum class ChildOutcome : std::uint8_t {
  Ran,        // it ran and was waited for; its exit status is not looked at
  NotStarted  // it could not be started: no process, or the program is missing
              // or not executable
};

class Host {
 public:
  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  Host(Host&&) = delete;
  Host& operator=(Host&&) = delete;
  virtual ~Host() = default;

  // Make the user see this grid and cursor.
  virtual void Present(const Grid& grid, CursorView cursor) = 0;
  // The next key press, waiting for it no later than the deadline; nothing
  // when the deadline passes first. A deadline at or before Now() only looks
  // at what has already arrived and never blocks.
  virtual std::optional<KeyPress> NextKey(TimePoint deadline) = 0;
  [[nodiscard]] virtual TimePoint Now() const = 0;
  virtual void Bell() = 0;
  // Hand the terminal, in the modes it had before the program started, to
  // `program` (a path, or a name looked up in PATH), run without arguments,
  // wait for it to end and take the terminal back. Keys typed while it ran
  // never reach the program; the next Present() repaints everything.
  virtual ChildOutcome RunChild(const std::string& program) = 0;
};

}  // namespace quire::console
