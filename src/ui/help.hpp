// F1: the help screen with the command summary, and the way back to the page
// last shown.
#pragma once

#include "app/program.hpp"

namespace quire::ui {

// Continuation: draws the help screen under the help bindings and idles.
[[noreturn]] Next ShowHelp(Program& p);
// Handler of F1, CapsEsc and Esc while help is shown: the page of the view
// last shown, or the command prompt before any view.
Next LeaveHelp(Program& p);

}  // namespace quire::ui
