// PrintHits. Sends the printable lines of every hit record, in hit-list
// order, to the printer as one job, and echoes each line on the screen as it
// goes. What goes to paper is decided per line, in this order: a line
// holding "~" ends the record; a line holding the hidden marker ends it too,
// unprinted; a line holding "{" and an empty line are skipped; slot 23 ends
// the record. Records follow one another with nothing between.
//
// The job opens at the first printable line, so a printer that is not ready
// is reported before any line is echoed; a job abandoned (a trap key between
// two lines, or a refused line) is cancelled, so no half printout comes out.
// A printer call may keep the program waiting for as long as the printer's
// own time-out, so the screen is shown as it stands before each one.
#include "output/print_hits.hpp"

#include <string>

#include "errors/error_trap.hpp"
#include "printer/printer.hpp"
#include "store/record_store.hpp"
#include "text/utf8.hpp"
#include "ui/frame.hpp"
#include "ui/geometry.hpp"
#include "ui/notices.hpp"

namespace quire::output {
namespace {

namespace screen = ui::screen;

enum class LineFate : std::uint8_t { Print, Skip, EndRecord };

LineFate FateOf(std::string_view line, int slot) {
  if (store::Contains(line, store::RecordEndMarker) || store::Contains(line, store::HiddenMarker)) {
    return LineFate::EndRecord;
  }
  if (store::Contains(line, store::KeywordMarker) || line.empty()) {
    return LineFate::Skip;
  }
  if (slot >= store::MaxLineSlots) {
    return LineFate::EndRecord;
  }
  return LineFate::Print;
}

// Where the next printed line is echoed.
struct Echo {
  int row = screen::WorkTop;
  int column = 1;
};

// The job's title: the data file's name as the status line shows it.
std::string JobTitle(const Program& p) {
  std::string title = p.frame.fileNameField;
  title.erase(title.find_last_not_of(' ') + 1);
  return text::PrintableUtf8(title, text::Charset::Utf8);
}

[[noreturn]] void PrinterNotReady(Program& p, printer::PrintJob& job) {
  p.console.Present();
  job.Cancel();
  errors::ErrorTrapLeaves(p, errors::place::PrintLine);
}

// The printer gets the line as the screen shows it, in UTF-8.
void PrintLine(Program& p, printer::PrintJob& job, const std::string& line, Echo& echo) {
  const text::Charset charset = ui::RecordCharset(p);
  p.console.Present();
  if ((!job.Open() && !job.Start(JobTitle(p))) ||
      !job.SendLine(text::PrintableUtf8(line, charset))) {
    PrinterNotReady(p, job);
  }
  console::Console& con = p.console;
  con.PlaceCursor(echo.row, echo.column);
  con.WriteText(line, charset);
  con.WriteLine("");
  echo = Echo{con.CursorRow(), con.CursorColumn()};
  con.ResetViewport();
}

void PrintRecord(Program& p, printer::PrintJob& job, int record) {
  console::Console& con = p.console;
  Echo echo;
  con.SetViewport(screen::PageTop, screen::WorkBottom);
  ui::SetColors(p, ui::TextColor);
  const bool inStore = record >= 0 && record <= store::MaxRecords;
  for (int slot = 1; inStore && slot <= store::MaxLineSlots; ++slot) {
    con.PollTraps();
    const std::string& line = p.store.records.Line(record, slot);
    const LineFate fate = FateOf(line, slot);
    if (fate == LineFate::EndRecord) {
      break;
    }
    if (fate == LineFate::Print) {
      PrintLine(p, job, line, echo);
    }
  }
  con.ClearViewport();
  con.ResetViewport();
}

void ShowPosition(Program& p) {
  p.console.PlaceCursor(screen::PromptRow, screen::NumberColumn);
  ui::SetColors(p, ui::AccentColor);
  p.console.WriteNumber(p.viewer.viewPosition);
}

}  // namespace

Next PrintHits(Program& p) {
  console::Console& con = p.console;
  con.PollTraps();
  if (p.store.hits.Empty()) {
    ui::NotFoundNotice(p);
    return Next::To(p.viewer.viewMode == ViewMode::AllView ? Routine::AllPage
                                                           : Routine::CommandLoop);
  }
  ui::ComposeStatusText(p);
  p.frame.promptText = ui::prompt::Printing;
  ui::DrawFrame(p);
  con.SetViewport(screen::WorkTop, screen::WorkBottom);
  con.ClearViewport();
  con.ResetViewport();
  ui::DrawFrame(p);
  printer::PrintJob job(p.devices.printer);
  std::int16_t& position = p.viewer.viewPosition;
  for (position = 1; position <= p.store.hitCount; ++position) {
    con.PollTraps();
    ShowPosition(p);
    PrintRecord(p, job, p.store.hits.At(position));
  }
  con.PollTraps();
  con.Present();
  if (job.Open() && !job.Finish()) {
    PrinterNotReady(p, job);
  }
  return Next::To(Routine::ViewerEntry);
}

}  // namespace quire::output
