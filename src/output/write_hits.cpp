// WriteHits. Lists the data files, asks for the new file's name, and writes
// the records in the form the loader reads: each record's lines up to and
// including its first line holding "~", every line ended by the loaded
// file's line end (CR LF, or a line feed), then "}" and two line ends, behind
// the loaded file's byte-order mark if it had one. The file is written
// beside its target and renamed over it only when complete, so a failed or
// abandoned write (a trap key acts between any two lines) leaves whatever
// file had that name as it was, and no temporary behind.
//
// Writing over the loaded file itself is how cards are deleted (remove the
// hits, write the rest back), but only a load that kept all the file held
// may do it: otherwise the records past the hundredth, or whatever followed
// the end marker, would be gone. Such a write is refused as a file that
// cannot be created is, whatever name reaches the file (another letter
// case, a link, a path through another directory), and the file stays.
//
// With no hits, the hit list is filled with the record numbers as they are
// written and its first slot emptied again at the end, so that it reads as
// empty; a write cut short leaves those numbers in place.
#include "output/write_hits.hpp"

#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "errors/error_trap.hpp"
#include "files/output_file.hpp"
#include "output/open_data_file.hpp"
#include "store/data_file.hpp"
#include "store/file_identity.hpp"
#include "store/loader.hpp"
#include "store/written_form.hpp"
#include "text/cp437.hpp"
#include "ui/frame.hpp"
#include "ui/geometry.hpp"

namespace quire::output {
namespace {

namespace screen = ui::screen;

constexpr std::string_view ListingPattern = "*.DB";
// "? " at columns 21 and 22 of the prompt line, the answer from column 23.
constexpr int AnswerColumn = 21;
// The file's name on the prompt line while it is written.
constexpr int FileNameColumn = 18;

std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

// Steps 2 to 8: the listing, the frame and the question.
std::string AskFileName(Program& p) {
  console::Console& con = p.console;
  con.SetViewport(screen::WorkTop, screen::WorkBottom);
  con.ClearViewport();
  con.WriteLine("");
  con.PollTraps();
  // No colour is set: the listing shows in the colours in effect when F7
  // was pressed.
  if (!FileListing(p, ListingPattern)) {
    errors::ErrorTrapGoesOn(p, errors::place::ListOutputFiles);
  }
  con.PollTraps();
  con.ResetViewport();
  ui::ComposeStatusText(p);
  p.frame.promptText = ui::prompt::NewFileName;
  ui::DrawFrame(p);
  con.PlaceCursor(screen::PromptRow, AnswerColumn);
  std::string answer = con.PromptedInput();
  con.PollTraps();
  return UpperCase(std::move(answer));
}

// Leaves for the error trap with the temporary already gone.
[[noreturn]] void Fail(Program& p, files::OutputFile& file, int place) {
  file.Abandon();
  errors::ErrorTrapLeaves(p, place);
}

void ShowProgress(Program& p) {
  console::Console& con = p.console;
  con.PlaceCursor(screen::PromptRow, FileNameColumn);
  ui::SetColors(p, ui::AccentColor);
  con.WriteText(p.output.outputFileName);
  con.PlaceCursor(screen::PromptRow, screen::NumberColumn);
  ui::SetColors(p, ui::AccentColor);
  con.WriteNumber(p.viewer.viewPosition);
}

// The record's lines up to and including its first line holding "~", or
// all 23 when it has none (a load can leave a record so), in the written form.
void WriteRecord(Program& p, files::OutputFile& file, int record) {
  const int slots = store::WrittenSlots(p.store.records, record);
  for (int slot = 1; slot <= slots; ++slot) {
    p.console.PollTraps();
    const std::string& line = p.store.records.Line(record, slot);
    if (!file.Write(line) || !file.Write(store::LineEnd(p.store.form))) {
      Fail(p, file, errors::place::WriteRecordLine);
    }
  }
}

void WriteRecords(Program& p, files::OutputFile& file) {
  console::Console& con = p.console;
  std::int16_t& position = p.viewer.viewPosition;
  for (position = 1; position <= p.output.writeCount; ++position) {
    con.PollTraps();
    if (p.store.hitCount == 0) {
      p.store.hits.Set(position, position);
    }
    ShowProgress(p);
    WriteRecord(p, file, p.store.hits.At(position));
  }
}

// Whether `target` is the loaded file and its load kept less than it held.
bool WouldDropUnloaded(const Program& p, const std::filesystem::path& target) {
  return !p.loader.complete && p.loader.loadedFile &&
         store::IdentityOf(target) == p.loader.loadedFile;
}

// Steps 9 on: the file created, the records and the end marker written,
// and the file put in place. `begun` tells, once the file is created.
void WriteFile(Program& p, files::OutputFile& file, const std::string& answer, bool& begun) {
  console::Console& con = p.console;
  const std::filesystem::path target =
      store::ResolveDataFileName(p.directory, text::Cp437ToUtf8(answer));
  if (WouldDropUnloaded(p, target) || !file.Begin(target)) {
    Fail(p, file, errors::place::CreateOutputFile);
  }
  begun = true;
  p.output.outputFileName = answer;
  p.frame.promptText = ui::prompt::Writing;
  con.SetViewport(screen::WorkTop, screen::WorkBottom);
  con.ClearViewport();
  con.ResetViewport();
  ui::DrawFrame(p);
  if (!file.Write(store::Preamble(p.store.form))) {
    Fail(p, file, errors::place::WriteRecordLine);
  }
  WriteRecords(p, file);
  con.PollTraps();
  // The records go to the disk before the end marker, so that a full disk
  // is reported at the bytes it refused, whatever the buffer still held.
  if (!file.Flush()) {
    Fail(p, file, errors::place::WriteRecordLine);
  }
  if (!file.Write(store::EndOfData(p.store.form))) {
    Fail(p, file, errors::place::WriteEndMarker);
  }
  con.PollTraps();
  if (!file.Commit()) {
    const bool endRefused = file.Failure() && file.Failure()->step == files::OutputStep::Flush;
    Fail(p, file, endRefused ? errors::place::WriteEndMarker : errors::place::CloseOutputFile);
  }
}

}  // namespace

Next WriteHits(Program& p) {
  p.console.PollTraps();
  p.output.writeCount = p.store.hits.Empty() ? p.store.totalRecords : p.store.hitCount;
  const std::string answer = AskFileName(p);
  if (answer.empty()) {
    return Next::To(Routine::ViewerEntry);
  }
  const std::unique_ptr<files::OutputFile> file = p.devices.files.Create();
  bool begun = false;
  try {
    WriteFile(p, *file, answer, begun);
  } catch (const std::bad_alloc&) {
    // Memory that ran out is a step that failed, not the end of the
    // program: the file is not created, or its records are not written.
    Fail(p, *file, begun ? errors::place::WriteRecordLine : errors::place::CreateOutputFile);
  }
  if (p.store.hitCount == 0) {
    p.store.hits.Set(1, 0);
  }
  return Next::To(Routine::ViewerEntry);
}

}  // namespace quire::output
