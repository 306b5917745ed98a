// Running another program on the terminal and waiting for it, the way
// system() does but without a shell between: the program gets no arguments,
// the signals the terminal host catches are back at their defaults in it, and
// a failed exec is told apart from a program that ran, through a
// close-on-exec pipe. The caller hands the terminal over before and takes it
// back after.
#pragma once

#include <string>

#include "terminal/console_names.hpp"

namespace quire::terminal {

// Runs `program` (a path when it holds a '/', otherwise looked up in PATH)
// with the program name as its only argv entry, and waits for it with SIGINT
// and SIGQUIT ignored. Afterwards the terminal on `terminalFd`, if the
// program left another process group in its foreground, is given back to
// ours.
ChildOutcome RunChildProgram(const std::string& program, int terminalFd);

}  // namespace quire::terminal
