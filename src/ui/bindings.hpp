// Key traps as the commands use them: the four binding sets (command,
// search, viewer, help) as one table of keys and the routines they run, and
// the definitions of the user keys 15 to 20.
#pragma once

#include "app/program.hpp"

namespace quire::ui {

// Keys 15 to 20 by shift state and scan code.
void DefineUserTrapKeys(Program& p);

void InstallCommandBindings(Program& p);
// The command bindings with Esc back to the command prompt.
void InstallSearchBindings(Program& p);
// Page keys on; Esc back to the command prompt.
void InstallViewerBindings(Program& p);
// F1 and Esc leave help, F6 and the page keys off, the other function keys on.
void InstallHelpBindings(Program& p);

}  // namespace quire::ui
