// One row per routine: the name the program's layers speak of and the
// function that does it. Adding a command is a name in app/program.hpp, its
// header included and a row here, a row in the binding table
// (ui/bindings.cpp) and its function; doc/ARCHITECTURE.md has the whole list.
#include "top/routines.hpp"

#include <utility>

#include "output/open_data_file.hpp"
#include "output/print_hits.hpp"
#include "output/temporary_shell.hpp"
#include "output/write_hits.hpp"
#include "search/search.hpp"
#include "startup/load_data_file.hpp"
#include "startup/startup.hpp"
#include "ui/command_loop.hpp"
#include "ui/help.hpp"
#include "viewer/remove_hit.hpp"
#include "viewer/viewer.hpp"

namespace quire::top {
namespace {

constexpr std::array<std::pair<Routine, RoutineFunction>, RoutineCount> Rows = {{
    {Routine::Startup, &startup::Startup},
    {Routine::LoadDataFile, &startup::LoadDataFile},
    {Routine::OpenDataFile, &output::OpenDataFile},
    {Routine::CommandLoop, &ui::CommandLoop},
    {Routine::QuitProgram, &ui::QuitProgram},
    {Routine::QuitProgramCaps, &ui::QuitProgramCaps},
    {Routine::ShowHelp, &ui::ShowHelp},
    {Routine::LeaveHelp, &ui::LeaveHelp},
    {Routine::ViewerEntry, &viewer::ViewerEntry},
    {Routine::HitPage, &viewer::HitPage},
    {Routine::AllPage, &viewer::AllPage},
    {Routine::ResumeView, &viewer::ResumeView},
    {Routine::PreviousPage, &viewer::PreviousPage},
    {Routine::NextPage, &viewer::NextPage},
    {Routine::RemoveHit, &viewer::RemoveHit},
    {Routine::SearchAllRecords, &search::SearchAllRecords},
    {Routine::SearchWithinHits, &search::SearchWithinHits},
    {Routine::NarrowHits, &search::NarrowHits},
    {Routine::KeywordSearch, &search::KeywordSearch},
    {Routine::WriteHits, &output::WriteHits},
    {Routine::PrintHits, &output::PrintHits},
    {Routine::TemporaryShell, &output::TemporaryShell},
}};

// The rows in the order of the names, each name exactly once.
constexpr RoutineTable MakeTable() {
  RoutineTable table{};
  for (std::size_t i = 0; i < Rows.size(); ++i) {
    if (static_cast<std::size_t>(Rows.at(i).first) != i || Rows.at(i).second == nullptr) {
      throw "the routine table must list every routine once, in order";
    }
    table.at(i) = Rows.at(i).second;
  }
  return table;
}

constexpr RoutineTable Table = MakeTable();

}  // namespace

const RoutineTable& Routines() {
  return Table;
}

int RunProgram(std::unique_ptr<Program>& program,
               const std::function<std::unique_ptr<Program>()>& make) {
  return app::Dispatch<Program, Routine>(program, make, Routine::Startup, &RunRoutine);
}

}  // namespace quire::top
