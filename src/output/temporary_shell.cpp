// TemporaryShell. Clears the viewport in force (from a viewer page the status
// line stays), then runs the interpreter with no arguments, never through a
// command string, on the terminal in the modes it had before quire started,
// and waits for it. Nothing of the program changes meanwhile; keys typed in
// the interpreter stay there. Afterwards the viewer redraws everything.
#include "output/temporary_shell.hpp"

#include "errors/error_trap.hpp"
#include "files/interpreter.hpp"

namespace quire::output {

Next TemporaryShell(Program& p) {
  console::Console& con = p.console;
  con.PollTraps();
  con.ClearViewport();
  con.PollTraps();
  if (con.RunChild(files::ChooseInterpreter()) != console::ChildOutcome::Ran) {
    errors::ErrorTrapLeaves(p, errors::place::StartShell);
  }
  return Next::To(Routine::ViewerEntry);
}

}  // namespace quire::output
