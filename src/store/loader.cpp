// LoadDataFile. The first pass at start-up only draws the frame and asks
// for the file; every other pass reads it. The record being filled is
// counted in the program's shared position counter, so a load abandoned by
// a trap key leaves its count there. The file is an RAII reader: a load
// abandoned half-way closes it on the way out, so the next load opens the
// file afresh.
#include "store/loader.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "console/cp437.hpp"
#include "errors/error_trap.hpp"
#include "output/open_data_file.hpp"
#include "store/data_file.hpp"
#include "ui/bindings.hpp"
#include "ui/frame.hpp"
#include "viewer/viewer.hpp"

namespace quire::store {
namespace {

constexpr std::string_view StatusWhileLoading =
    "         Total Records =                                               ";

// Stores a line; false (after the error trap has shown its message) when the
// text memory is used up.
bool Store(Program& p, int record, int slot, std::string_view line) {
  if (p.store.records.SetLine(record, slot, line)) {
    return true;
  }
  errors::ErrorTrap(p, errors::place::StoreDataLine);
  return false;
}

void ShowRecordCount(Program& p, int record) {
  p.console.PlaceCursor(1, 38);
  ui::SetColors(p, ui::AccentColor);
  p.console.WriteNumber(record);
}

void PrepareScreen(Program& p) {
  console::Console& con = p.console;
  con.PollTraps();
  p.store.records.Reset();
  p.store.hits.Reset();
  con.PollTraps();
  con.ClearViewport();
  ui::CompactFileName(p);
  p.frame.statusText = p.frame.fileNameField;
  p.frame.statusText += StatusWhileLoading;
  p.frame.promptText = ui::TitleBanner;
  con.PollTraps();
  p.store.records.SetLine(0, NoRecordSlot, NoRecordBanner);
  ui::DrawFrame(p);
}

// Reads records until the data end; leaves the record number in the shared
// counter and returns the slot being filled.
int ReadRecords(Program& p, DataFileReader& file) {
  console::Console& con = p.console;
  std::int16_t& record = p.viewer.viewPosition;
  int slot = 1;
  std::string line;
  for (;;) {
    con.PollTraps();
    if (!file.ReadLine(line)) {
      errors::ErrorTrap(p, errors::place::ReadDataLine);
      return slot;
    }
    if (record > MaxRecords) {
      return slot;  // the line just read is dropped
    }
    if (slot <= 21) {
      if (!Store(p, record, slot, line) || Contains(line, FileEndMarker)) {
        return slot;
      }
      if (!Contains(line, RecordEndMarker)) {
        if (file.AtEnd()) {
          return slot;
        }
        ++slot;
        continue;
      }
    } else {
      if (slot == 22) {
        if (Contains(line, KeywordMarker)) {
          if (!Store(p, record, 22, line)) {
            return slot;
          }
          slot = 23;
          continue;
        }
        if (!Store(p, record, 22, KeywordMarker)) {
          return slot;
        }
      }
      // Closing a full record.
      const bool closes = Contains(line, RecordEndMarker);
      if (!Store(p, record, closes ? slot : 23,
                 closes ? std::string_view(line) : RecordEndMarker)) {
        return slot;
      }
      p.loader.carryLinePending = !closes;
    }
    // Record end.
    ShowRecordCount(p, record);
    ++record;
    slot = 1;
    if (p.loader.carryLinePending) {
      p.loader.carryLinePending = false;
      if (record <= MaxRecords) {
        if (!Store(p, record, 1, line)) {
          return slot;
        }
        slot = 2;
      }
    }
  }
}

Next EndStep(Program& p, DataFileReader& file, int slot) {
  std::int16_t& record = p.viewer.viewPosition;
  const bool noMoreData = file.AtEnd();
  if (noMoreData) {
    ++slot;
  }
  constexpr std::array<std::string_view, 3> markers = {KeywordMarker, RecordEndMarker,
                                                       FileEndMarker};
  for (std::size_t k = 0; k < markers.size(); ++k) {
    const int at = slot + static_cast<int>(k);
    if (at <= MaxLineSlots && record <= MaxRecords) {
      // A marker that finds the text memory used up is left out: the
      // readers stop at the end of the record's slots all the same.
      p.store.records.SetLine(record, at, markers.at(k));
    }
  }
  if (noMoreData) {
    ++record;
  }
  p.store.totalRecords = static_cast<std::int16_t>(std::min<int>(record - 1, MaxRecords));
  return Next::run(&viewer::ViewerEntry);
}

}  // namespace

Next LoadDataFile(Program& p) {
  console::Console& con = p.console;
  PrepareScreen(p);
  if (p.loader.fileChoicePending) {
    return output::OpenDataFile(p);
  }
  con.PlaceCursor(10, 18);
  ui::SetColors(p, ui::FrameColor);
  con.WriteText(LoadingText);
  p.viewer.viewPosition = 1;
  p.store.totalRecords = 0;
  p.store.hitCount = 0;
  con.PollTraps();
  std::optional<DataFileReader> file = DataFileReader::Open(
      ResolveDataFileName(p.directory, console::Cp437ToUtf8(p.store.dataFileName)));
  if (!file) {
    errors::ErrorTrap(p, errors::place::OpenDataFile);  // restarts the run
    return Next::restart();
  }
  const int slot = ReadRecords(p, *file);
  Next next = EndStep(p, *file, slot);
  file.reset();  // closed before the screen is cleared
  con.ClearViewport();
  ui::InstallCommandBindings(p);
  return next;
}

}  // namespace quire::store
