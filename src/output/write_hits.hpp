// F7: writing the hits (or, with none, every record) to a new data file.
#pragma once

#include "app/program.hpp"

namespace quire::output {

Next WriteHits(Program& p);

}  // namespace quire::output
