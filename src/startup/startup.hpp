// The start of a run: the fixed values, the error trap, the user trap keys,
// then the first pass of the loader, which asks for the data file.
#pragma once

#include "app/program.hpp"

namespace quire::startup {

Next Startup(Program& p);

}  // namespace quire::startup
