// The top of the program: what every routine name stands for.
#pragma once

#include "app/program.hpp"

namespace quire::top {

// The table every run is given.
const RoutineTable& Routines();

// Runs a whole program from start-up until it quits; returns the exit
// status. `make` builds each run's state (again at every restart) into
// `program`, which keeps the last one for a look afterwards.
int RunProgram(std::unique_ptr<Program>& program,
               const std::function<std::unique_ptr<Program>()>& make);

}  // namespace quire::top
