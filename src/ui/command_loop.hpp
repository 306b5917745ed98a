// The command prompt, the idle state between commands, and the way out of
// the program from it.
#pragma once

#include <string_view>

#include "app/program.hpp"

namespace quire::ui {

inline constexpr std::string_view QuitWord = "ESC       ";
inline constexpr std::string_view CapsQuitWord = "Esc       ";

// The command prompt: frame, type-ahead dropped, idle until a trap acts.
[[noreturn]] Next CommandLoop(Program& p);
// Esc and (with Caps Lock on) CapsEsc at the command prompt.
Next QuitProgram(Program& p);
Next QuitProgramCaps(Program& p);

}  // namespace quire::ui
