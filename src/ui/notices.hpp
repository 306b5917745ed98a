// Notices that several commands share.
#pragma once

#include "app/program.hpp"

namespace quire::ui {

// "Search Record NOT FOUND" on line 25 for a fixed pause with the key traps
// live, then the command bindings. Returns to its caller.
void NotFoundNotice(Program& p);

}  // namespace quire::ui
