// The binding sets as one table. The command set is the only complete one;
// the others are laid over it and touch only the keys in which they differ.
// A key runs its routine in one of two ways. `Go` leaves the interrupted
// work at once and the dispatcher runs the routine with nothing of that work
// left on the stack. `Do` runs the routine in place, under the bindings of
// the state the key was pressed in and with the key held, for the commands
// that work so (and for handlers that resume what they interrupted).
#include "ui/bindings.hpp"

#include <array>

#include "console/trap_keys.hpp"

namespace quire::ui {
namespace {

namespace trap = console::trap;

struct Binding {
  enum class Action : std::uint8_t { Keep, On, Off, OnKeepHandler };
  enum class Run : std::uint8_t { Leave, InPlace };
  Action action = Action::Keep;
  Routine routine = Routine::CommandLoop;
  Run run = Run::Leave;
};

constexpr Binding Go(Routine r) {
  return Binding{Binding::Action::On, r, Binding::Run::Leave};
}
constexpr Binding Do(Routine r) {
  return Binding{Binding::Action::On, r, Binding::Run::InPlace};
}
constexpr Binding Off{Binding::Action::Off};
constexpr Binding Keep{Binding::Action::Keep};
constexpr Binding OnKept{Binding::Action::OnKeepHandler};

struct Row {
  int key = 0;
  Binding command, search, viewer, help;
};

// clang-format off
constexpr std::array<Row, 20> BindingTable = {{
  // key            command                           search                         viewer                        help
  {trap::F1,       Go(Routine::ShowHelp),            Keep,                          Keep,                         Do(Routine::LeaveHelp)},
  {trap::F2,       Do(Routine::OpenDataFile),        Keep,                          Keep,                         OnKept},
  {trap::F3,       Go(Routine::SearchAllRecords),    Keep,                          Keep,                         OnKept},
  {trap::F4,       Do(Routine::SearchWithinHits),    Keep,                          Keep,                         OnKept},
  {trap::F5,       Go(Routine::ViewerEntry),         Keep,                          Keep,                         OnKept},
  {trap::F6,       Do(Routine::RemoveHit),           Keep,                          Keep,                         Off},
  {trap::F7,       Do(Routine::WriteHits),           Keep,                          Keep,                         OnKept},
  {trap::F8,       Do(Routine::PrintHits),           Keep,                          Keep,                         OnKept},
  {trap::F9,       Go(Routine::KeywordSearch),       Keep,                          Keep,                         OnKept},
  {trap::F10,      Do(Routine::TemporaryShell),      Keep,                          Keep,                         OnKept},
  {trap::Up,       Off,                              Off,                           Off,                          Off},
  {trap::Left,     Off,                              Off,                           Off,                          Off},
  {trap::Right,    Off,                              Off,                           Off,                          Off},
  {trap::Down,     Off,                              Off,                           Off,                          Off},
  {trap::PgUp,     Off,                              Off,                           Do(Routine::PreviousPage),    Off},
  {trap::PgDn,     Off,                              Off,                           Do(Routine::NextPage),        Off},
  {trap::CapsPgUp, Off,                              Off,                           Do(Routine::PreviousPage),    Off},
  {trap::CapsPgDn, Off,                              Off,                           Do(Routine::NextPage),        Off},
  {trap::CapsEsc,  Do(Routine::QuitProgramCaps),     Go(Routine::CommandLoop),      Go(Routine::CommandLoop),     Do(Routine::LeaveHelp)},
  {trap::Esc,      Do(Routine::QuitProgram),         Go(Routine::CommandLoop),      Go(Routine::CommandLoop),     Do(Routine::LeaveHelp)},
}};
// clang-format on

// Runs a routine while its key stays held, with the steps it names as part
// of the same command; then resumes the interrupted work or leaves it for
// the continuation the routine named.
void RunInPlace(Program& p, Routine routine) {
  Next next = RunRoutine(p, routine);
  while (next.kind() == Next::Kind::Run && next.sameCommand()) {
    next = RunRoutine(p, next.name());
  }
  if (next.kind() == Next::Kind::Resume) {
    return;
  }
  throw Unwind{next};
}

console::TrapHandler MakeHandler(Program& p, const Binding& b) {
  const Routine routine = b.routine;
  if (b.run == Binding::Run::Leave) {
    return [routine] { GoTo(routine); };
  }
  return [&p, routine] { RunInPlace(p, routine); };
}

void Install(Program& p, Binding Row::*set) {
  for (const Row& row : BindingTable) {
    const Binding& b = row.*set;
    switch (b.action) {
      case Binding::Action::Keep:
        break;
      case Binding::Action::On:
        p.console.EnableTrap(row.key);
        p.console.BindTrap(row.key, MakeHandler(p, b));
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
  con.DefineTrapKey(trap::PgUp, 0, console::scan::PgUp);
  con.DefineTrapKey(trap::PgDn, 0, console::scan::PgDn);
  con.DefineTrapKey(trap::CapsPgUp, CapsLock, console::scan::PgUp);
  con.DefineTrapKey(trap::CapsPgDn, CapsLock, console::scan::PgDn);
  con.DefineTrapKey(trap::CapsEsc, CapsLock, console::scan::Esc);
  con.DefineTrapKey(trap::Esc, 0, console::scan::Esc);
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

}  // namespace quire::ui
