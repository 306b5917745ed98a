// The state of one run, grouped by the part of the program that owns it and
// named as the program's routines speak of it, and the names of the steps and
// handlers the program is made of. A restart discards the whole object and
// builds a fresh one; tests build as many as they like.
//
// Nothing here knows how a step is done. The top of the program hands every
// run a table that maps each name to its function, so the layers beneath it
// (the screen furniture, the error trap, the commands) name where control
// goes on without including the code that goes on there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "app/dispatch.hpp"
#include "console/console.hpp"
#include "store/file_form.hpp"
#include "store/file_identity.hpp"
#include "store/record_store.hpp"

namespace quire::printer {
class Printer;
}
namespace quire::files {
class OutputFiles;
}

namespace quire {

enum class ViewMode : std::uint8_t { NoView, HitView, AllView };

// Every continuation and handler of the program, by name.
enum class Routine : std::uint8_t {
  Startup,
  LoadDataFile,
  OpenDataFile,
  CommandLoop,
  QuitProgram,
  QuitProgramCaps,
  ShowHelp,
  LeaveHelp,
  ViewerEntry,
  HitPage,
  AllPage,
  ResumeView,  // the page of the view last shown, its texts composed afresh
  PreviousPage,
  NextPage,
  RemoveHit,
  SearchAllRecords,
  SearchWithinHits,  // F4: refused for an empty hit list, else NarrowHits
  NarrowHits,
  KeywordSearch,
  WriteHits,
  PrintHits,
  TemporaryShell,
  Count
};
inline constexpr std::size_t RoutineCount = static_cast<std::size_t>(Routine::Count);

using Next = app::Next<Routine>;
using Unwind = app::Unwind<Routine>;

struct Program;
using RoutineFunction = Next (*)(Program&);
// What each name stands for; indexed by Routine.
using RoutineTable = std::array<RoutineFunction, RoutineCount>;

// The devices the commands write to besides the screen. Users get the real
// ones, tests fakes that can fail on cue.
struct Devices {
  printer::Printer& printer;
  files::OutputFiles& files;
  // What the viewer composes its status text with instead of the usual
  // composition, when set. Only running out of memory makes that fail, so
  // tests put a failing one here to reach the error trap's way back from it;
  // users never set it.
  void (*composeViewerStatus)(Program&) = nullptr;
};

struct Program {
  Program(console::Host& host, std::filesystem::path directory, const RoutineTable& routines,
          Devices devices)
      : console(host), directory(std::move(directory)), routines(routines), devices(devices) {}

  console::Console console;
  // Where data-file names are looked up and listed: the current directory.
  std::filesystem::path directory;
  const RoutineTable& routines;
  Devices devices;

  struct Store {
    store::RecordStore records;
    store::HitList hits;
    std::int16_t totalRecords = 0;
    std::int16_t hitCount = 0;
    std::string dataFileName;
    // The loaded file's character set and line ends.
    store::FileForm form;
  } store;

  struct Loader {
    bool fileChoicePending = false;
    // The file named on the command line, opened by this exact name rather
    // than looked up by the 8.3 rule, until another name is typed.
    std::optional<std::filesystem::path> namedFile;
    // The file the records came from, and whether its load kept all it
    // held: F7 does not write over that file when it did not.
    std::optional<store::FileIdentity> loadedFile;
    bool complete = false;
  } loader;

  struct Frame {
    std::string statusText;
    std::string promptText;
    std::string fileNameField;
  } frame;

  struct Keys {
    std::string lastKey;
  } keys;

  struct Search {
    std::string searchText;
    std::int16_t searchHits = 0;
    std::int16_t nextHitSlot = 0;
  } search;

  struct Viewer {
    ViewMode viewMode = ViewMode::NoView;
    std::int16_t viewPosition = 0;
    std::int16_t viewCount = 0;
    bool firstPagePending = false;
  } viewer;

  struct Output {
    std::int16_t writeCount = 0;
    std::string outputFileName;
  } output;

  struct Errors {
    bool installed = false;
    bool active = false;
    int failurePlace = 0;
  } errors;
};

// Runs the step a name stands for.
inline Next RunRoutine(Program& p, Routine name) {
  return p.routines.at(static_cast<std::size_t>(name))(p);
}

// Leaves the work under way for good and goes on at `name`.
[[noreturn]] inline void GoTo(Routine name) {
  throw Unwind{Next::To(name)};
}

}  // namespace quire
