// The binding sets as one table. The command set is the only complete one;
// the others are laid over it and touch only the keys in which they differ.
// Each handler either leaves the interrupted work for a continuation (the
// dispatcher runs it with nothing of that work left on the stack) or, for
// the commands that run under the bindings of the state they were called
// from, runs its work at once and leaves at its end; its key stays held
// meanwhile.
#include "ui/bindings.hpp"

#include <array>

#include "output/open_data_file.hpp"
#include "search/search.hpp"
#include "ui/frame.hpp"
#include "ui/help.hpp"
#include "viewer/remove_hit.hpp"
#include "viewer/viewer.hpp"

namespace quire::ui {
namespace {

enum class Handler : std::uint8_t {
  None,  // a command that is not in this program yet: the press does nothing
  ShowHelp,
  LeaveHelp,
  OpenDataFile,
  SearchAllRecords,
  SearchWithinHits,
  KeywordSearch,
  ViewerEntry,
  RemoveHit,
  QuitProgram,
  QuitProgramCaps,
  BackToCommand,
  PreviousPage,
  NextPage,
};

struct Binding {
  enum class Action : std::uint8_t { Keep, On, Off, OnKeepHandler };
  Action action = Action::Keep;
  Handler handler = Handler::None;
};

constexpr Binding On(Handler h) {
  return Binding{Binding::Action::On, h};
}
constexpr Binding Off{Binding::Action::Off, Handler::None};
constexpr Binding Keep{Binding::Action::Keep, Handler::None};
constexpr Binding OnKept{Binding::Action::OnKeepHandler, Handler::None};

struct Row {
  int key = 0;
  Binding command, search, viewer, help;
};

// clang-format off
constexpr std::array<Row, 20> BindingTable = {{
  // key          command                          search                        viewer                        help
  {key::F1,       On(Handler::ShowHelp),           Keep,                         Keep,                         On(Handler::LeaveHelp)},
  {key::F2,       On(Handler::OpenDataFile),       Keep,                         Keep,                         OnKept},
  {key::F3,       On(Handler::SearchAllRecords),   Keep,                         Keep,                         OnKept},
  {key::F4,       On(Handler::SearchWithinHits),   Keep,                         Keep,                         OnKept},
  {key::F5,       On(Handler::ViewerEntry),        Keep,                         Keep,                         OnKept},
  {key::F6,       On(Handler::RemoveHit),          Keep,                         Keep,                         Off},
  {key::F7,       On(Handler::None),               Keep,                         Keep,                         OnKept},
  {key::F8,       On(Handler::None),               Keep,                         Keep,                         OnKept},
  {key::F9,       On(Handler::KeywordSearch),      Keep,                         Keep,                         OnKept},
  {key::F10,      On(Handler::None),               Keep,                         Keep,                         OnKept},
  {key::Up,       Off,                             Off,                          Off,                          Off},
  {key::Left,     Off,                             Off,                          Off,                          Off},
  {key::Right,    Off,                             Off,                          Off,                          Off},
  {key::Down,     Off,                             Off,                          Off,                          Off},
  {key::PgUp,     Off,                             Off,                          On(Handler::PreviousPage),    Off},
  {key::PgDn,     Off,                             Off,                          On(Handler::NextPage),        Off},
  {key::CapsPgUp, Off,                             Off,                          On(Handler::PreviousPage),    Off},
  {key::CapsPgDn, Off,                             Off,                          On(Handler::NextPage),        Off},
  {key::CapsEsc,  On(Handler::QuitProgramCaps),    On(Handler::BackToCommand),   On(Handler::BackToCommand),   On(Handler::LeaveHelp)},
  {key::Esc,      On(Handler::QuitProgram),        On(Handler::BackToCommand),   On(Handler::BackToCommand),   On(Handler::LeaveHelp)},
}};
// clang-format on

[[noreturn]] void QuitProgram(Program& p, bool capsVariant) {
  if (capsVariant) {
    p.console.WriteText(CapsQuitWord);
  }
  p.console.WriteText(QuitWord);
  throw Unwind{Next::quit(0)};
}

// Runs a command that keeps its key held until it leaves for its continuation.
[[noreturn]] void RunHeld(Program& p, Next (*command)(Program&)) {
  throw Unwind{command(p)};
}

console::TrapHandler MakeHandler(Program& p, Handler h) {
  switch (h) {
    case Handler::None:
      return nullptr;
    case Handler::ShowHelp:
      return [] { GoTo(&ShowHelp); };
    case Handler::LeaveHelp:
      return [&p] { LeaveHelp(p); };
    case Handler::OpenDataFile:
      return [&p] { RunHeld(p, &output::OpenDataFile); };
    case Handler::SearchAllRecords:
      return [] { GoTo(&search::SearchAllRecords); };
    case Handler::SearchWithinHits:
      // Refused for an empty list, the search pauses on its notice before it
      // installs any binding, so F4 stays held meanwhile: the refusal runs
      // inside the handler. Otherwise it leaves for the search at once.
      return [&p] {
        if (p.store.hits.Empty()) {
          RunHeld(p, &search::SearchWithinHits);
        }
        GoTo(&search::SearchWithinHits);
      };
    case Handler::KeywordSearch:
      return [] { GoTo(&search::KeywordSearch); };
    case Handler::ViewerEntry:
      return [] { GoTo(&viewer::ViewerEntry); };
    case Handler::RemoveHit:
      return [&p] { viewer::RemoveHit(p); };
    case Handler::QuitProgram:
      return [&p] { QuitProgram(p, false); };
    case Handler::QuitProgramCaps:
      return [&p] { QuitProgram(p, true); };
    case Handler::BackToCommand:
      return [] { GoTo(&CommandLoop); };
    case Handler::PreviousPage:
      return [&p] { viewer::PreviousPage(p); };
    case Handler::NextPage:
      return [&p] { viewer::NextPage(p); };
  }
  return nullptr;
}

void Install(Program& p, Binding Row::*set) {
  for (const Row& row : BindingTable) {
    const Binding& b = row.*set;
    switch (b.action) {
      case Binding::Action::Keep:
        break;
      case Binding::Action::On:
        p.console.EnableTrap(row.key);
        p.console.BindTrap(row.key, MakeHandler(p, b.handler));
        break;
      case Binding::Action::OnKeepHandler:
        p.console.EnableTrap(row.key);
        break;
      case Binding::Action::Off:
        p.console.DisableTrap(row.key);
        break;
    }
  }
}

}  // namespace

void DefineUserTrapKeys(Program& p) {
  using console::shift::CapsLock;
  console::Console& con = p.console;
  con.DefineTrapKey(key::PgUp, 0, console::scan::PgUp);
  con.DefineTrapKey(key::PgDn, 0, console::scan::PgDn);
  con.DefineTrapKey(key::CapsPgUp, CapsLock, console::scan::PgUp);
  con.DefineTrapKey(key::CapsPgDn, CapsLock, console::scan::PgDn);
  con.DefineTrapKey(key::CapsEsc, CapsLock, console::scan::Esc);
  con.DefineTrapKey(key::Esc, 0, console::scan::Esc);
}

void InstallCommandBindings(Program& p) {
  Install(p, &Row::command);
}

void InstallSearchBindings(Program& p) {
  InstallCommandBindings(p);
  Install(p, &Row::search);
}

void InstallViewerBindings(Program& p) {
  Install(p, &Row::viewer);
}

void InstallHelpBindings(Program& p) {
  Install(p, &Row::help);
}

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
  for (int i = 0; i < 20; ++i) {
    con.PollKey();
    con.PollTraps();
  }
  IdleAt(p, 25, 10);
}

void WaitKey(Program& p) {
  p.keys.lastKey = p.console.ReadKey();
}

void IdleAt(Program& p, int row, int column) {
  for (;;) {
    p.console.PlaceCursor(row, column);
    p.console.PollTraps();
    p.console.Idle(console::TimePoint::max());
  }
}

void IdleUntilTrap(Program& p) {
  for (;;) {
    p.console.PollTraps();
    p.console.Idle(console::TimePoint::max());
  }
}

}  // namespace quire::ui
