// The help screen: fifteen fixed rows of command summary drawn with the code
// page 437 double-line box characters, the title banner in place of the
// status text, and an idle wait under the help bindings. Leaving it redraws
// the page of the view last shown, or the command prompt before any view.
#include "ui/help.hpp"

#include <array>
#include <string_view>

#include "ui/bindings.hpp"
#include "ui/frame.hpp"
#include "ui/geometry.hpp"
#include "ui/idle.hpp"

namespace quire::ui {
namespace {

// Rows 6 to 20 of the screen. Box bytes: C9 top left, CD horizontal, BB top
// right, BA vertical, C8 bottom left, BC bottom right.
constexpr std::array<std::string_view, 15> HelpRows = {{
    "                           \xC9\xCD\xCD\xCD\xCD\xBB   \xC9\xCD\xCD\xCD\xCD\xBB",
    "                   HELP    \xBA F1 \xBA   \xBA F2 \xBA    NEW FILE",
    "                           \xC8\xCD\xCD\xCD\xCD\xBC   \xC8\xCD\xCD\xCD\xCD\xBC    Input a new "
    "Data File",
    "                           \xC9\xCD\xCD\xCD\xCD\xBB   \xC9\xCD\xCD\xCD\xCD\xBB",
    "    SEARCH for a String    \xBA F3 \xBA   \xBA F4 \xBA    SEARCH for a String",
    "         in ALL Records    \xC8\xCD\xCD\xCD\xCD\xBC   \xC8\xCD\xCD\xCD\xCD\xBC    in Search "
    "Records ONLY",
    "                           \xC9\xCD\xCD\xCD\xCD\xBB   \xC9\xCD\xCD\xCD\xCD\xBB",
    " DISPLAY Search Records    \xBA F5 \xBA   \xBA F6 \xBA    DELETE Search Record",
    "                           \xC8\xCD\xCD\xCD\xCD\xBC   \xC8\xCD\xCD\xCD\xCD\xBC           from "
    "que",
    "                           \xC9\xCD\xCD\xCD\xCD\xBB   \xC9\xCD\xCD\xCD\xCD\xBB",
    "   WRITE Search Records    \xBA F7 \xBA   \xBA F8 \xBA    PRINT Search Records",
    "         to a Disk File    \xC8\xCD\xCD\xCD\xCD\xBC   \xC8\xCD\xCD\xCD\xCD\xBC",
    "                           \xC9\xCD\xCD\xCD\xCD\xBB   \xC9\xCD\xCD\xCD\xCD\xBB",
    "         Keyword SEARCH    \xBA F9 \xBA   \xBA F10\xBA    Temporary DOS",
    "                           \xC8\xCD\xCD\xCD\xCD\xBC   \xC8\xCD\xCD\xCD\xCD\xBC    Type "
    "'EXIT'to Return",
}};

// Empty lines above the text (rows 3 to 5) and below it (row 21).
constexpr int LinesAbove = 3;
constexpr int LinesBelow = 1;

}  // namespace

Next ShowHelp(Program& p) {
  console::Console& con = p.console;
  con.PollTraps();
  InstallHelpBindings(p);
  con.PollTraps();
  p.frame.statusText = TitleBanner;
  p.frame.promptText = prompt::Help;
  DrawFrame(p);
  con.PollTraps();
  con.SetViewport(screen::WorkTop, screen::WorkBottom);
  SetColors(p, HelpColor);
  con.ClearViewport();  // also blanks line 25; the second frame rewrites it
  for (int i = 0; i < LinesAbove; ++i) {
    con.PollTraps();
    con.WriteLine("");
  }
  for (const std::string_view row : HelpRows) {
    con.PollTraps();
    con.WriteLine(row);
  }
  for (int i = 0; i < LinesBelow; ++i) {
    con.PollTraps();
    con.WriteLine("");
  }
  con.PollTraps();
  // Puts back the prompt line and leaves the whole screen as the viewport
  // and the frame colour current.
  DrawFrame(p);
  IdleAt(p, screen::PromptRow, screen::CommandCursorColumn);
}

Next LeaveHelp(Program& p) {
  InstallCommandBindings(p);
  p.console.PollTraps();
  // From the finished help screen the viewport is the whole screen, so this
  // blanks all of it.
  p.console.ClearViewport();
  p.console.PollTraps();
  // The view mode and position are help's to read, never to change: the page
  // comes back where it was, and after the command prompt the hit view's
  // hidden-first-line rule still applies to it.
  if (p.viewer.viewMode == ViewMode::NoView) {
    return Next::To(Routine::CommandLoop);
  }
  return Next::To(Routine::ResumeView);
}

}  // namespace quire::ui
