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
#include "store/search_match.hpp"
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

// A record number that no hit slot should hold (0 is the placeholder, whose
// banner no search may find) names a record without lines.
bool IsSearchableRecord(int record) {
  return record >= 1 && record <= MaxRecords;
}

// The console asks for the answer on row 25 from `column`, in the file's own
// charset, so that it is matched byte for byte against the records; a trap
// key typed meanwhile is pending and acts as soon as the answer is in,
// before anything looks at it.
std::string AskAnswer(Program& p, int column) {
  p.console.PlaceCursor(screen::PromptRow, column);
  std::string answer = p.console.PromptedInput(ui::RecordCharset(p));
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

// Search all records: the match `quire --query` makes too, with the safe
// point before every line.
bool RecordContainsText(Program& p, int record, std::string& upper) {
  return store::RecordHoldsText(p.store.records, record, p.search.searchText, upper,
                                [&p] { p.console.PollTraps(); });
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
    store::SearchFoldInto(line, upper);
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

int ListedHits(const Program& p) {
  return std::clamp<int>(p.store.hitCount, 0, MaxRecords);
}

// After every scan: the notice when nothing was counted, then the viewer.
Next EndOfScan(Program& p) {
  p.console.PollTraps();
  if (p.search.searchHits == 0) {
    ui::NotFoundNotice(p);
  }
  return Next::To(Routine::ViewerEntry);
}

// The search of all records and the narrowing search look for the upper-cased
// answer; the keyword search for "{" and it, built a character at a time
// (g++ 12 warns falsely, about restrict, when two short strings are joined).
std::string AnswerText(std::string_view answer) {
  return store::SearchFolded(answer);
}

std::string KeywordText(std::string_view answer) {
  std::string text;
  text.push_back(store::KeywordMarker.front());
  for (const char c : answer) {
    text.push_back(store::SearchFolded(c));
  }
  return text;
}

LineScan ScanWholeRecord(Program& p, int record, std::string& upper) {
  return LineScan{.found = RecordContainsText(p, record, upper)};
}

// What sets one search apart; everything else the three do alike.
struct SearchKind {
  std::string_view promptText;
  // The narrowing search shows the frame with its prompt before the search
  // text and count are reset.
  bool frameBeforeReset;
  // Written straight onto row 25 before the answer is asked for, in the
  // frame colour or in the colour in effect when the key was pressed. The
  // keyword search has none: it shows the frame, whose prompt text is the
  // question.
  std::string_view question;
  bool questionInFrameColor;
  int answerColumn;
  std::string (*searchText)(std::string_view answer);
  // The scan steps through the hit list (the narrowing search) or through
  // the records, and examines each record so.
  bool throughHitList;
  LineScan (*examine)(Program& p, int record, std::string& upper);
  // The keyword search sets no colour for the progress label, so it takes
  // whatever the last write left in effect.
  bool labelInFrameColor;
  // The keyword search writes a 0 behind its last hit, where the list has
  // room for it, and a hit behind a hidden line enters the list and the
  // count on row 1, but not the count of its hits.
  bool keywordRules;
};

// The opening every search shares: its bindings, status and prompt texts,
// the question and the answer; then the cleared work area and the frame.
// False when the answer was empty (the search ends at the viewer).
bool OpenSearch(Program& p, const SearchKind& kind) {
  console::Console& con = p.console;
  con.PollTraps();
  ui::InstallSearchBindings(p);
  con.PollTraps();
  ui::ComposeStatusText(p);
  p.frame.promptText = kind.promptText;
  con.PollTraps();
  if (kind.frameBeforeReset) {
    ui::DrawFrame(p);
    con.PollTraps();
  }
  p.search.searchText.clear();
  p.search.searchHits = 0;
  con.PollTraps();
  if (kind.question.empty()) {
    ui::DrawFrame(p);
  } else {
    con.PlaceCursor(screen::PromptRow, 1);
    if (kind.questionInFrameColor) {
      ui::SetColors(p, ui::FrameColor);
    }
    con.WriteText(Padded(kind.question, QuestionWidth));
  }
  const std::string answer = AskAnswer(p, kind.answerColumn);
  if (answer.empty()) {
    return false;
  }
  p.search.searchText = kind.searchText(answer);
  con.PollTraps();
  ClearWorkAreaAndDrawFrame(p);
  return true;
}

// The scan: every position in turn, its record examined and, when it holds
// the search text, stored as the next hit. The narrowing search narrows the
// list in place: a kept record goes to slot nextHitSlot, which never passes
// the slot being read, so nothing is overwritten before it is read; nothing
// kept leaves the list and the count as they were.
Next Scan(Program& p, const SearchKind& kind) {
  console::Console& con = p.console;
  p.search.nextHitSlot = 1;
  std::string upper;
  // Counted in the viewer's position on purpose, not in a copy: the program
  // keeps one position for its viewer and its scans, so a search cut short
  // by a trap key leaves there the record (or hit position) it was on, and
  // a page drawn without ViewerEntry (leaving help, F4 refused in the
  // all-records view) shows that one. A finished search ends at ViewerEntry,
  // which sets it to 1.
  std::int16_t& position = p.viewer.viewPosition;
  const int positions = kind.throughHitList ? ListedHits(p) : LastRecord(p);
  for (position = 1; position <= positions; ++position) {
    con.PollTraps();
    const std::int16_t listed = kind.throughHitList ? p.store.hits.At(position) : std::int16_t{0};
    // The record listed at the position, or the position itself, read
    // afresh at each use like every other use of the counter.
    const auto record = [&] { return kind.throughHitList ? listed : position; };
    ShowProgress(p, position, kind.labelInFrameColor);
    const LineScan scan = kind.examine(p, record(), upper);
    if (!scan.found || !StoreHit(p, record())) {
      continue;
    }
    if (kind.keywordRules && p.search.nextHitSlot <= MaxRecords) {
      p.store.hits.Set(p.search.nextHitSlot, 0);
    }
    if (!kind.keywordRules || !scan.hiddenLineSeen) {
      ++p.search.searchHits;
    }
    ShowHitCount(p);
  }
  return EndOfScan(p);
}

Next RunSearch(Program& p, const SearchKind& kind) {
  if (!OpenSearch(p, kind)) {
    return Next::To(Routine::ViewerEntry);
  }
  return Scan(p, kind);
}

constexpr SearchKind SearchAll{
    .promptText = ui::prompt::SearchAll,
    .frameBeforeReset = false,
    .question = SearchAllQuestion,
    .questionInFrameColor = false,
    .answerColumn = SearchAllAnswerColumn,
    .searchText = AnswerText,
    .throughHitList = false,
    .examine = ScanWholeRecord,
    .labelInFrameColor = true,
    .keywordRules = false,
};

constexpr SearchKind SearchWithin{
    .promptText = ui::prompt::SearchWithin,
    .frameBeforeReset = true,
    .question = SearchWithinQuestion,
    .questionInFrameColor = true,
    .answerColumn = SearchWithinAnswerColumn,
    .searchText = AnswerText,
    .throughHitList = true,
    .examine = ScanUpToEndLine,
    .labelInFrameColor = true,
    .keywordRules = false,
};

constexpr SearchKind Keyword{
    .promptText = ui::prompt::Keyword,
    .frameBeforeReset = false,
    .question = {},
    .questionInFrameColor = false,
    .answerColumn = KeywordAnswerColumn,
    .searchText = KeywordText,
    .throughHitList = false,
    .examine = ScanUpToEndLine,
    .labelInFrameColor = false,
    .keywordRules = true,
};

}  // namespace

Next SearchAllRecords(Program& p) {
  return RunSearch(p, SearchAll);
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
  return RunSearch(p, SearchWithin);
}

Next KeywordSearch(Program& p) {
  return RunSearch(p, Keyword);
}

}  // namespace quire::search
