// The load's screen side: the cleared screen and frame with the title
// banner, the "Loading" message, the record count on the status line as
// records close, and at the end the command bindings and the viewer.
#pragma once

#include <string_view>

#include "app/program.hpp"

namespace quire::startup {

inline constexpr std::string_view LoadingText = "Loading Data File.......";

// Clears the store and the screen and draws the loading frame; then asks
// for the data file (the first pass at start-up) or reads it.
Next LoadDataFile(Program& p);

}  // namespace quire::startup
