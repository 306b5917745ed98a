// The three searches. They share their screen steps (the question, the cleared
// work area, the progress label on row 25, the running hit count on row 1) and
// differ in what they examine, in the order of the end test and the comparison,
// and in what they write behind the last hit. Each runs as a continuation under
// the search bindings; a trap key acts between any two of its steps, so the
// scan polls before every record and every line, and what an abandoned scan has
// written stands. The scan counts in the viewer's position counter, which is
// why an abandoned search leaves its count there.
#include "search/search.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/record_store.hpp"
#include "ui/bindings.hpp"
#include "ui/frame.hpp"
#include "ui/geometry.hpp"
#include "ui/notices.hpp"

namespace quire::search {
namespace {

namespace screen = ui::screen;

using store::Contains;
using store::MaxLineSlots;
using store::MaxRecords;

// Texts written straight onto row 25; each ends at column 79 or before, so
// writing it never scrolls the screen.
constexpr std::string_view SearchAllQuestion = "Search String";
constexpr std::string_view SearchWithinQuestion = "2nd Search String";
constexpr std::size_t QuestionWidth = 79;
constexpr std::string_view ProgressLabel = "Searching Record No.";
constexpr int ProgressColumn = 55;
// Where "? " goes after each question; the answer follows two columns on.
constexpr int SearchAllAnswerColumn = 16;
constexpr int SearchWithinAnswerColumn = 18;
constexpr int KeywordAnswerColumn = 9;

std::string Padded(std::string_view text, std::size_t width) {
  std::string padded(text);
  padded.resize(std::max(width, text.size()), ' ');
  return padded;
}

// Only the letters a to z change; bytes above 127 stay as they are.
char UpperCased(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Into a buffer the scan reuses, so examining a line allocates nothing once
// the buffer has grown to the longest line.
void UpperCaseInto(std::string_view text, std::string& out) {
  out.assign(text);
  std::transform(out.begin(), out.end(), out.begin(), UpperCased);
}

std::string UpperCase(std::string_view text) {
  std::string out;
  UpperCaseInto(text, out);
  return out;
}

// A record number that no hit slot should hold (0 is the placeholder, whose
// banner no search may find) names a record without lines.
bool IsSearchableRecord(int record) {
  return record >= 1 && record <= MaxRecords;
}

// The console asks for the answer on row 25 from `column`; a trap key typed
// meanwhile is pending and acts as soon as the answer is in, before anything
// looks at it.
std::string AskAnswer(Program& p, int column) {
  p.console.PlaceCursor(screen::PromptRow, column);
  std::string answer = p.console.PromptedInput();
  p.console.PollTraps();
  return answer;
}

// Rows 3 to 23 and row 25 blanked, then the frame with the scan's prompt.
void ClearWorkAreaAndDrawFrame(Program& p) {
  console::Console& con = p.console;
  con.SetViewport(screen::WorkTop, screen::WorkBottom);
  con.ClearViewport();
  con.ResetViewport();
  con.PollTraps();
  ui::DrawFrame(p);
}

// "Searching Record No." at column 55 and the number from column 75. The
// keyword search sets no colour for the label, so it takes whatever the last
// write left in effect.
void ShowProgress(Program& p, int number, bool labelInFrameColor) {
  console::Console& con = p.console;
  con.PlaceCursor(screen::PromptRow, ProgressColumn);
  if (labelInFrameColor) {
    ui::SetColors(p, ui::FrameColor);
  }
  con.WriteText(ProgressLabel);
  ui::SetColors(p, ui::AccentColor);
  con.WriteText(console::NumberText(number));
}

// Writes the record into the next hit slot and makes the list end there.
// The scans examine at most MaxRecords records or positions, so the slot is
// always in the list; the guard keeps a corrupt count from reaching past it.
bool StoreHit(Program& p, std::int16_t record) {
  const std::int16_t slot = p.search.nextHitSlot;
  if (slot < 1 || slot > MaxRecords) {
    return false;
  }
  p.store.hits.Set(slot, record);
  p.store.hitCount = slot;
  ++p.search.nextHitSlot;
  return true;
}

// The running count in place on the status line; nothing else of row 1 is
// cleared.
void ShowHitCount(Program& p) {
  p.console.PlaceCursor(screen::StatusRow, screen::HitCountColumn);
  ui::SetColors(p, ui::AccentColor);
  p.console.WriteNumber(p.store.hitCount);
}

// Search all records: each line is compared before the end test, so the
// line that holds "~" is searched too.
bool RecordContainsText(Program& p, int record, std::string& upper) {
  if (!IsSearchableRecord(record)) {
    return false;
  }
  for (int slot = 1; slot <= MaxLineSlots; ++slot) {
    p.console.PollTraps();
    const std::string& line = p.store.records.Line(record, slot);
    UpperCaseInto(line, upper);
    if (Contains(upper, p.search.searchText)) {
      return true;
    }
    if (Contains(line, store::RecordEndMarker)) {
      return false;
    }
  }
  return false;
}

// Search within hits and keyword search: the end test comes first, so the
// "~" line is never compared.
struct LineScan {
  bool found = false;
  // A line holding the hidden marker was passed over before the match.
  bool hiddenLineSeen = false;
};

LineScan ScanUpToEndLine(Program& p, int record, std::string& upper) {
  LineScan scan;
  if (!IsSearchableRecord(record)) {
    return scan;
  }
  for (int slot = 1; slot <= MaxLineSlots; ++slot) {
    p.console.PollTraps();
    const std::string& line = p.store.records.Line(record, slot);
    if (Contains(line, store::RecordEndMarker)) {
      return scan;
    }
    UpperCaseInto(line, upper);
    if (Contains(upper, p.search.searchText)) {
      scan.found = true;
      return scan;
    }
    if (Contains(line, store::HiddenMarker)) {
      scan.hiddenLineSeen = true;
    }
  }
  return scan;
}

// The number of records the store holds, as far as the scans may look.
int LastRecord(const Program& p) {
  return std::clamp<int>(p.store.totalRecords, 0, MaxRecords);
}

// After every scan: the notice when nothing was counted, then the viewer.
Next EndOfScan(Program& p) {
  p.console.PollTraps();
  if (p.search.searchHits == 0) {
    ui::NotFoundNotice(p);
  }
  return Next::To(Routine::ViewerEntry);
}

}  // namespace

Next SearchAllRecords(Program& p) {
  console::Console& con = p.console;
  con.PollTraps();
  ui::InstallSearchBindings(p);
  con.PollTraps();
  ui::ComposeStatusText(p);
  p.frame.promptText = ui::prompt::SearchAll;
  con.PollTraps();
  p.search.searchText.clear();
  p.search.searchHits = 0;
  con.PollTraps();
  // No colour is set: the question shows in the colour in effect when F3
  // was pressed, over whatever rows 1 to 24 show.
  con.PlaceCursor(screen::PromptRow, 1);
  con.WriteText(Padded(SearchAllQuestion, QuestionWidth));
  const std::string answer = AskAnswer(p, SearchAllAnswerColumn);
  if (answer.empty()) {
    return Next::To(Routine::ViewerEntry);
  }
  p.search.searchText = UpperCase(answer);
  con.PollTraps();
  ClearWorkAreaAndDrawFrame(p);

  p.search.nextHitSlot = 1;
  std::string upper;
  std::int16_t& record = p.viewer.viewPosition;
  const int last = LastRecord(p);
  for (record = 1; record <= last; ++record) {
    con.PollTraps();
    ShowProgress(p, record, true);
    if (RecordContainsText(p, record, upper) && StoreHit(p, record)) {
      ++p.search.searchHits;
      ShowHitCount(p);
    }
  }
  return EndOfScan(p);
}

Next SearchWithinHits(Program& p) {
  p.console.PollTraps();
  if (p.store.hits.Empty()) {
    // Refused before anything is installed or drawn: the notice pauses under
    // the bindings of the state F4 was pressed in, with F4 held.
    ui::NotFoundNotice(p);
    return Next::To(p.viewer.viewMode == ViewMode::AllView ? Routine::AllPage
                                                           : Routine::CommandLoop);
  }
  return Next::To(Routine::NarrowHits);
}

Next NarrowHits(Program& p) {
  console::Console& con = p.console;
  con.PollTraps();
  ui::InstallSearchBindings(p);
  con.PollTraps();
  ui::ComposeStatusText(p);
  p.frame.promptText = ui::prompt::SearchWithin;
  con.PollTraps();
  ui::DrawFrame(p);
  con.PollTraps();
  p.search.searchText.clear();
  p.search.searchHits = 0;
  con.PollTraps();
  con.PlaceCursor(screen::PromptRow, 1);
  ui::SetColors(p, ui::FrameColor);
  con.WriteText(Padded(SearchWithinQuestion, QuestionWidth));
  const std::string answer = AskAnswer(p, SearchWithinAnswerColumn);
  if (answer.empty()) {
    return Next::To(Routine::ViewerEntry);
  }
  p.search.searchText = UpperCase(answer);
  con.PollTraps();
  ClearWorkAreaAndDrawFrame(p);

  // Narrowed in place: a kept record goes to slot nextHitSlot, which never
  // passes the slot being read, so nothing is overwritten before it is read.
  // Nothing kept leaves the list and the count as they were.
  p.search.nextHitSlot = 1;
  std::string upper;
  std::int16_t& position = p.viewer.viewPosition;
  const int positions = std::clamp<int>(p.store.hitCount, 0, MaxRecords);
  for (position = 1; position <= positions; ++position) {
    con.PollTraps();
    const std::int16_t record = p.store.hits.At(position);
    ShowProgress(p, position, true);
    if (ScanUpToEndLine(p, record, upper).found && StoreHit(p, record)) {
      ++p.search.searchHits;
      ShowHitCount(p);
    }
  }
  return EndOfScan(p);
}

Next KeywordSearch(Program& p) {
  console::Console& con = p.console;
  con.PollTraps();
  ui::InstallSearchBindings(p);
  con.PollTraps();
  ui::ComposeStatusText(p);
  // The prompt text is the question itself.
  p.frame.promptText = ui::prompt::Keyword;
  con.PollTraps();
  p.search.searchText.clear();
  p.search.searchHits = 0;
  con.PollTraps();
  ui::DrawFrame(p);
  const std::string answer = AskAnswer(p, KeywordAnswerColumn);
  if (answer.empty()) {
    return Next::To(Routine::ViewerEntry);
  }
  // Built a character at a time: g++ 12 warns falsely (restrict) about
  // concatenating two short strings here.
  p.search.searchText.clear();
  p.search.searchText.push_back(store::KeywordMarker.front());
  for (const char c : answer) {
    p.search.searchText.push_back(UpperCased(c));
  }
  con.PollTraps();
  ClearWorkAreaAndDrawFrame(p);

  p.search.nextHitSlot = 1;
  std::string upper;
  std::int16_t& record = p.viewer.viewPosition;
  const int last = LastRecord(p);
  for (record = 1; record <= last; ++record) {
    con.PollTraps();
    ShowProgress(p, record, false);
    const LineScan scan = ScanUpToEndLine(p, record, upper);
    if (!scan.found || !StoreHit(p, record)) {
      continue;
    }
    // Unlike the other two searches, this one writes a 0 behind its last
    // hit, where the list has room for it.
    if (p.search.nextHitSlot <= MaxRecords) {
      p.store.hits.Set(p.search.nextHitSlot, 0);
    }
    // A hit behind a hidden line enters the list and the count on row 1,
    // but not the count of this search's hits.
    if (!scan.hiddenLineSeen) {
      ++p.search.searchHits;
    }
    ShowHitCount(p);
  }
  return EndOfScan(p);
}

}  // namespace quire::search
