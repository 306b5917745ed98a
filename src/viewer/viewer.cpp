// Drawing a viewer page: clear the work area, frame, position at column 74,
// the record's shown lines from row 3, then the viewer bindings and the idle
// wait. Keyword and hidden lines take no row; a line holding "~" ends the
// record; a long line wraps, and one that runs past row 24 scrolls rows 2 to
// 24 before the display stops.
#include "viewer/viewer.hpp"

#include "errors/error_trap.hpp"
#include "ui/bindings.hpp"
#include "ui/frame.hpp"
#include "ui/geometry.hpp"
#include "ui/idle.hpp"

namespace quire::viewer {
namespace {

namespace screen = ui::screen;

using store::Contains;

// Every hit-list slot that the hidden-first-line rule may step to lies in
// the list; positions beyond it show the placeholder, as an empty slot does.
std::int16_t RecordAtHitPosition(const Program& p, int position) {
  if (position < 0 || position > store::MaxRecords) {
    return 0;
  }
  return p.store.hits.At(position);
}

void ClearWorkArea(Program& p) {
  p.console.SetViewport(screen::PageTop, screen::PageBottom);
  p.console.ClearViewport();
  p.console.ResetViewport();
}

void ShowPosition(Program& p) {
  p.console.PlaceCursor(screen::PromptRow, screen::NumberColumn);
  ui::SetColors(p, ui::AccentColor);
  p.console.WriteNumber(p.viewer.viewPosition);
}

void ShowRecord(Program& p, int record) {
  console::Console& con = p.console;
  con.SetViewport(screen::PageTop, screen::PageBottom);
  ui::SetColors(p, ui::TextColor);
  int row = screen::PageTop;
  int column = 1;
  const bool inStore = record >= 0 && record <= store::MaxRecords;
  for (int slot = 1;; ++slot) {
    con.PollTraps();
    if (row >= screen::WorkBottom) {
      break;
    }
    const std::string& line = inStore && slot <= store::MaxLineSlots
                                  ? p.store.records.Line(record, slot)
                                  : p.store.records.Line(0, 0);
    if (store::EndsShownLines(slot, line)) {
      break;
    }
    con.PlaceCursor(row, column);
    if (!store::IsShownLine(line)) {
      continue;
    }
    con.WriteLine("");
    con.WriteText(line, ui::RecordCharset(p));
    row = con.CursorRow();
    column = con.CursorColumn();
  }
}

[[noreturn]] void CompletePage(Program& p) {
  ui::InstallViewerBindings(p);
  p.viewer.firstPagePending = false;
  ui::IdleUntilTrap(p);
}

}  // namespace

Next ViewerEntry(Program& p) {
  p.console.PollTraps();
  ui::InstallCommandBindings(p);
  p.viewer.viewMode = ViewMode::HitView;
  p.viewer.firstPagePending = true;
  ComposeViewerTexts(p);
  p.console.PollTraps();
  p.viewer.viewPosition = 1;
  if (p.store.hits.Empty()) {
    p.viewer.viewMode = ViewMode::AllView;
    return Next::To(Routine::AllPage);
  }
  return Next::To(Routine::HitPage);
}

void ComposeViewerTexts(Program& p) {
  try {
    if (p.devices.composeViewerStatus != nullptr) {
      p.devices.composeViewerStatus(p);
    } else {
      ui::ComposeStatusText(p);
    }
  } catch (const std::bad_alloc&) {
    errors::ErrorTrapGoesOn(p, errors::place::ComposeViewerTexts);
    return;
  }
  p.frame.promptText = p.store.hits.Empty() ? ui::prompt::ShowAll : ui::prompt::ShowHits;
}

Next HitPage(Program& p) {
  console::Console& con = p.console;
  std::int16_t record = 0;
  for (;;) {
    con.PollTraps();
    ClearWorkArea(p);
    p.viewer.viewCount = p.store.hitCount;
    record = RecordAtHitPosition(p, p.viewer.viewPosition);
    if (!p.viewer.firstPagePending ||
        !Contains(p.store.records.Line(record, 1), store::HiddenMarker)) {
      break;
    }
    if (p.search.searchHits == 0) {
      p.viewer.firstPagePending = false;
      continue;
    }
    // Past the list every position shows the placeholder, whose first line
    // is empty, so the stepping ends there.
    ++p.viewer.viewPosition;
  }
  ui::DrawFrame(p);
  ShowPosition(p);
  ShowRecord(p, record);
  CompletePage(p);
}

Next AllPage(Program& p) {
  p.console.PollTraps();
  ClearWorkArea(p);
  ui::DrawFrame(p);
  p.viewer.viewCount = p.store.totalRecords;
  const int record = p.viewer.viewPosition;
  ShowPosition(p);
  ShowRecord(p, record);
  CompletePage(p);
}

Next ResumeView(Program& p) {
  if (p.viewer.viewMode == ViewMode::NoView) {
    return Next::To(Routine::CommandLoop);
  }
  ComposeViewerTexts(p);
  return Next::To(p.viewer.viewMode == ViewMode::AllView ? Routine::AllPage : Routine::HitPage);
}

Next PreviousPage(Program& p) {
  if (--p.viewer.viewPosition <= 0) {
    p.viewer.viewPosition = p.viewer.viewCount;
  }
  return Next::To(p.viewer.viewMode == ViewMode::AllView ? Routine::AllPage : Routine::HitPage);
}

Next NextPage(Program& p) {
  if (++p.viewer.viewPosition > p.viewer.viewCount) {
    p.viewer.viewPosition = 1;
  }
  return Next::To(p.viewer.viewMode == ViewMode::AllView ? Routine::AllPage : Routine::HitPage);
}

}  // namespace quire::viewer
