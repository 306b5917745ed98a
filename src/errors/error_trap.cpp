// The error trap's message, its pause and its ways back. While it is active
// no trap key is acted on (presses stay pending and run as soon as it has
// gone on), and a further failure has no way back.
#include "errors/error_trap.hpp"

#include "ui/bindings.hpp"
#include "ui/frame.hpp"
#include "viewer/viewer.hpp"

namespace quire::errors {
namespace {

bool ReturnsAtOnce(int place) {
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

void ShowMessage(Program& p, std::string_view message) {
  p.console.PlaceCursor(10, 18);
  ui::SetColors(p, ui::AccentColor);
  p.console.WriteText(message);
}

// The trap has gone on somewhere: trap keys act again.
void Leave(Program& p) {
  p.errors.active = false;
  p.console.SuspendTraps(false);
}

}  // namespace

void InstallErrorTrap(Program& p) {
  p.errors.installed = true;
  p.console.SetFailureHook([&p](std::string_view) { ErrorTrap(p, place::ConsoleCall); });
}

void ErrorTrap(Program& p, int place) {
  if (!p.errors.installed || p.errors.active) {
    throw FatalFailure{place};
  }
  p.errors.active = true;
  p.errors.failurePlace = place;
  p.console.SuspendTraps(true);
  console::Console& con = p.console;

  con.PlaceCursor(10, 18);
  con.WriteText(GenericText);
  con.WriteNumber(place);
  if (place == place::ListDataFiles || place == place::ListOutputFiles ||
      place == place::OpenDataFile) {
    ShowMessage(p, MissingFileMessage);
  } else if (place == place::PrintLine) {
    ShowMessage(p, PrinterMessage);
  }
  if (ReturnsAtOnce(place)) {
    con.Present();  // shown for a moment, until the work that goes on clears it
    Leave(p);
    return;
  }

  con.PlaceCursor(12, 1);
  ui::SetColors(p, ui::TextColor);
  con.WriteText(ContinueLine);
  ui::WaitKey(p);
  con.ClearViewport();
  Leave(p);
  if (place == place::OpenDataFile) {
    throw Unwind{Next::restart()};
  }
  GoTo(&viewer::ViewerEntry);
}

}  // namespace quire::errors
