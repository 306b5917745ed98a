// The idle loops wait in the host (no CPU is spent) and act on trap keys as
// they come; only a handler that leaves for a continuation ends them.
#include "ui/idle.hpp"

namespace quire::ui {

void WaitKey(Program& p) {
  p.keys.lastKey = p.console.ReadKey();
}

void IdleAt(Program& p, int row, int column) {
  for (;;) {
    p.console.PlaceCursor(row, column);
    p.console.PollTraps();
    p.console.Idle(console::TimePoint::max());
  }
}

void IdleUntilTrap(Program& p) {
  for (;;) {
    p.console.PollTraps();
    p.console.Idle(console::TimePoint::max());
  }
}

}  // namespace quire::ui
