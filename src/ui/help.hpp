// F1: the help screen with the command summary, and the way back to the page
// last shown.
#pragma once

#include "app/program.hpp"

namespace quire::ui {

// Continuation: draws the help screen under the help bindings and idles.
Next ShowHelp(Program& p);
// Handler of F1, CapsEsc and Esc while help is shown.
[[noreturn]] void LeaveHelp(Program& p);

}  // namespace quire::ui
