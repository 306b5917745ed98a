// Waiting: for one keystroke, and the idle loops in which the program sits
// between commands until a trap key acts.
#pragma once

#include "app/program.hpp"

namespace quire::ui {

// Waits for one keystroke and keeps it in lastKey.
void WaitKey(Program& p);

// Keeps the cursor at (row, column) and acts on trap keys until one leaves.
[[noreturn]] void IdleAt(Program& p, int row, int column);
// The same with the cursor left where it stands.
[[noreturn]] void IdleUntilTrap(Program& p);

}  // namespace quire::ui
