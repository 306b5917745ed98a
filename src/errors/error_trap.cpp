// The error trap's message, its pause and its ways back. While it is active
// no trap key is acted on (presses stay pending and run as soon as it has
// gone on), and a further failure has no way back.
#include "errors/error_trap.hpp"

#include "ui/frame.hpp"
#include "ui/geometry.hpp"
#include "ui/idle.hpp"

namespace quire::errors {
namespace {

namespace screen = ui::screen;

bool ShowsMissingFile(int place) {
  return place == place::ListDataFiles || place == place::ListOutputFiles ||
         place == place::OpenDataFile;
}

// The generic text, covered by the place's own message where it has one.
void Enter(Program& p, int place) {
  if (!p.errors.installed || p.errors.active) {
    throw FatalFailure{place};
  }
  p.errors.active = true;
  p.errors.failurePlace = place;
  p.console.SuspendTraps(true);
  console::Console& con = p.console;
  con.PlaceCursor(screen::MessageRow, screen::MessageColumn);
  con.WriteText(GenericText);
  con.WriteNumber(place);
  std::string_view message;
  if (ShowsMissingFile(place)) {
    message = MissingFileMessage;
  } else if (place == place::PrintLine) {
    message = PrinterMessage;
  }
  if (!message.empty()) {
    con.PlaceCursor(screen::MessageRow, screen::MessageColumn);
    ui::SetColors(p, ui::AccentColor);
    con.WriteText(message);
  }
}

// The trap has gone on somewhere: trap keys act again.
void Leave(Program& p) {
  p.errors.active = false;
  p.console.SuspendTraps(false);
}

}  // namespace

bool GoesOnAtOnce(int place) {
  switch (place) {
    case place::ReadDataLine:
    case place::StoreDataLine:
    case place::ListDataFiles:
    case place::ComposeViewerTexts:
    case place::ListOutputFiles:
      return true;
    default:
      return false;
  }
}

void InstallErrorTrap(Program& p) {
  p.errors.installed = true;
  p.console.SetFailureHook([&p](std::string_view) { ErrorTrapLeaves(p, place::ConsoleCall); });
}

void ErrorTrapGoesOn(Program& p, int place) {
  if (!GoesOnAtOnce(place)) {
    throw FatalFailure{place};  // a place whose way back is elsewhere
  }
  Enter(p, place);
  p.console.Present();  // shown for a moment, until the work that goes on clears it
  Leave(p);
}

void ErrorTrapLeaves(Program& p, int place) {
  if (GoesOnAtOnce(place)) {
    throw FatalFailure{place};  // a place that has no way back from here
  }
  Enter(p, place);
  console::Console& con = p.console;
  con.PlaceCursor(screen::ContinueRow, 1);
  ui::SetColors(p, ui::TextColor);
  con.WriteText(ContinueLine);
  ui::WaitKey(p);
  con.ClearViewport();
  Leave(p);
  if (place == place::OpenDataFile) {
    throw Unwind{Next::Restart()};
  }
  GoTo(Routine::ViewerEntry);
}

}  // namespace quire::errors
