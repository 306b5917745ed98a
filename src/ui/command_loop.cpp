// CommandLoop and QuitProgram. The work area is not cleared: the record last
// shown stays visible under the command prompt. Keystrokes typed ahead are
// dropped here (trap keys never reach the keyboard buffer, so only ordinary
// ones go).
#include "ui/command_loop.hpp"

#include "ui/bindings.hpp"
#include "ui/frame.hpp"
#include "ui/geometry.hpp"
#include "ui/idle.hpp"

namespace quire::ui {
namespace {

// How many keystrokes of type-ahead the command prompt drops.
constexpr int TypeAheadDropped = 20;

}  // namespace

Next CommandLoop(Program& p) {
  console::Console& con = p.console;
  con.PollTraps();
  p.viewer.firstPagePending = true;
  InstallCommandBindings(p);
  con.PollTraps();
  ComposeStatusText(p);
  p.frame.promptText = prompt::Command;
  DrawFrame(p);
  con.PollTraps();
  for (int i = 0; i < TypeAheadDropped; ++i) {
    con.PollKey();
    con.PollTraps();
  }
  IdleAt(p, screen::PromptRow, screen::CommandCursorColumn);
}

Next QuitProgram(Program& p) {
  p.console.WriteText(QuitWord);
  return Next::Quit(0);
}

Next QuitProgramCaps(Program& p) {
  p.console.WriteText(CapsQuitWord);
  return QuitProgram(p);
}

}  // namespace quire::ui
