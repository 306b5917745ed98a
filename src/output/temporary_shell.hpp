// F10: the user's command interpreter, and back to the viewer when it ends.
#pragma once

#include "app/program.hpp"

namespace quire::output {

Next TemporaryShell(Program& p);

}  // namespace quire::output
