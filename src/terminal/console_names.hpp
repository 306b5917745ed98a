// The console's vocabulary as the terminal layer speaks it: the terminal
// turns bytes into the console's key presses and the console's grid into
// bytes, so these names appear on nearly every line of this layer. Bringing
// them in here, by name, keeps the layer's code readable without a blanket
// using-directive.
#pragma once

#include "console/host.hpp"
#include "console/key.hpp"
#include "console/screen.hpp"

namespace quire::terminal {

using console::Cell;
using console::CharKey;
using console::ChildOutcome;
using console::Clock;
using console::Columns;
using console::CursorView;
using console::EscKey;
using console::FunctionKey;
using console::Grid;
using console::Host;
using console::KeyBlock;
using console::KeyPress;
using console::Rows;
using console::ScanKey;
using console::TimePoint;
namespace scan = console::scan;
namespace shift = console::shift;

}  // namespace quire::terminal
