// F8: printing the hits on the default printer, echoed on the screen.
#pragma once

#include "app/program.hpp"

namespace quire::output {

Next PrintHits(Program& p);

}  // namespace quire::output
