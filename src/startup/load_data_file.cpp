// LoadDataFile. The first pass at start-up only draws the frame and names
// the data-file prompt as its next step; the prompt names this step again
// once a file is chosen, and that pass reads it. The record being filled is
// counted in the program's shared position counter, so a load abandoned by
// a trap key leaves its count there. The file is an RAII reader: a load
// abandoned half-way closes it on the way out, so the next load opens the
// file afresh.
//
// What the load learns of the file besides its records is kept with them:
// its form (line ends and byte-order mark, as the reader found them on
// opening), which file it is, and whether the load kept all it held. Each is
// set as soon as it is known; the form and the file are forgotten with the
// old records, and a load counts as complete only once it has ended.
#include "startup/load_data_file.hpp"

#include <optional>
#include <string_view>

#include "errors/error_trap.hpp"
#include "store/data_file.hpp"
#include "store/file_form.hpp"
#include "store/loader.hpp"
#include "text/cp437.hpp"
#include "ui/bindings.hpp"
#include "ui/frame.hpp"
#include "ui/geometry.hpp"

namespace quire::startup {
namespace {

namespace screen = ui::screen;

constexpr std::string_view StatusWhileLoading =
    "         Total Records =                                               ";

void ShowRecordCount(Program& p, int record) {
  p.console.PlaceCursor(screen::StatusRow, screen::RecordCountColumn);
  ui::SetColors(p, ui::AccentColor);
  p.console.WriteNumber(record);
}

void PrepareScreen(Program& p) {
  console::Console& con = p.console;
  con.PollTraps();
  p.store.records.Reset();
  p.store.hits.Reset();
  p.store.form = {};
  p.loader.loadedFile.reset();
  p.loader.complete = false;
  con.PollTraps();
  con.ClearViewport();
  ui::CompactFileName(p);
  p.frame.statusText = p.frame.fileNameField;
  p.frame.statusText += StatusWhileLoading;
  p.frame.promptText = ui::TitleBanner;
  con.PollTraps();
  p.store.records.SetLine(0, store::NoRecordSlot, store::NoRecordBanner);
  ui::DrawFrame(p);
}

store::Loaded ReadFile(Program& p, store::DataFileReader& file) {
  const store::LoadHooks hooks{
      .betweenLines = [&p] { p.console.PollTraps(); },
      .recordClosed = [&p](int record) { ShowRecordCount(p, record); },
      .failed =
          [&p](store::LoadFailure failure) {
            errors::ErrorTrapGoesOn(p, failure == store::LoadFailure::ReadLine
                                           ? errors::place::ReadDataLine
                                           : errors::place::StoreDataLine);
          },
  };
  return store::LoadRecords(file, p.store.records, p.viewer.viewPosition, hooks);
}

}  // namespace

Next LoadDataFile(Program& p) {
  console::Console& con = p.console;
  PrepareScreen(p);
  if (p.loader.fileChoicePending) {
    return Next::Then(Routine::OpenDataFile);
  }
  con.PlaceCursor(screen::MessageRow, screen::MessageColumn);
  ui::SetColors(p, ui::FrameColor);
  con.WriteText(LoadingText);
  p.viewer.viewPosition = 1;
  p.store.totalRecords = 0;
  p.store.hitCount = 0;
  con.PollTraps();
  std::optional<store::DataFileReader> file = store::DataFileReader::Open(
      p.loader.namedFile
          ? *p.loader.namedFile
          : store::ResolveDataFileName(p.directory, text::Cp437ToUtf8(p.store.dataFileName)),
      [&con] { con.PollTraps(); });
  if (!file) {
    errors::ErrorTrapLeaves(p, errors::place::OpenDataFile);  // restarts the run
  }
  p.store.form = file->Form();
  p.loader.loadedFile = file->Identity();
  const store::Loaded loaded = ReadFile(p, *file);
  p.store.totalRecords = loaded.totalRecords;
  p.loader.complete = loaded.complete;
  file.reset();  // closed before the screen is cleared
  store::SettleEncoding(p.store.records, p.store.form);
  con.ClearViewport();
  ui::InstallCommandBindings(p);
  return Next::To(Routine::ViewerEntry);
}

}  // namespace quire::startup
