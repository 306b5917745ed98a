// What terminfo tells about the terminal in use: its colours, its cursor and
// bell strings, and the strings its keys send. Kept apart from the host
// because <term.h> defines a macro for every capability name (bell, lines,
// columns, ...), which would clash with ordinary names anywhere else.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "terminal/console_names.hpp"
#include "terminal/renderer.hpp"

namespace quire::terminal {

// What terminfo says about a terminal, or xterm-like defaults.
struct TerminalDescription {
  TerminalCapabilities capabilities;
  std::string bellSequence = "\a";
  std::vector<std::pair<std::string, KeyPress>> keys;
};

// The description of `term` (the value of TERM) for the terminal on `fd`;
// the defaults when `term` is empty or unknown.
TerminalDescription DescribeTerminal(const std::string& term, int fd);

}  // namespace quire::terminal
