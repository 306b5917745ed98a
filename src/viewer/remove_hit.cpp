// F6: the yes/no question on the prompt line, closing the gap in the hit
// list, the acknowledgement, and the way on. The record itself stays in the
// store; only its place among the hits goes. The handler installs no
// bindings: it runs under those of the state F6 was pressed in, so a trap key
// pressed during either wait acts as soon as the wait has ended.
#include "viewer/remove_hit.hpp"

#include <algorithm>
#include <string_view>

#include "ui/frame.hpp"
#include "ui/geometry.hpp"
#include "ui/idle.hpp"
#include "ui/notices.hpp"

namespace quire::viewer {
namespace {

// The question and 55 blanks: columns 1 to 75 of the prompt line.
constexpr std::string_view Question =
    "DELETE This Record ?                                                       ";
// Just after the question mark and one blank.
constexpr int AnswerColumn = 22;
constexpr std::string_view Acknowledgement =
    "Record Deleted         --- Press Any Key ---             ";

// Only the hit at a position inside the list can go. Past the end stands the
// slot after the last hit (after the hidden-first-line rule stepped there, or
// after the last hit was removed), and at 0 the viewer stands after PgUp
// with nothing to page through; removing there would drop a hit that is not
// the one shown, so those positions are refused like an empty list.
bool PositionHoldsHit(const Program& p) {
  const int position = p.viewer.viewPosition;
  return !p.store.hits.Empty() && position >= 1 && position <= p.store.hitCount &&
         position <= store::MaxRecords;
}

bool AnsweredYes(const Program& p) {
  return p.keys.lastKey == "Y" || p.keys.lastKey == "y";
}

// Every later hit moves up one slot; the slot after the last hit moves into
// the last hit's place. A full list has no slot after its last, so its last
// slot empties. Done as one step, so that no trap sees a half-closed list.
void CloseGap(Program& p) {
  store::HitList& hits = p.store.hits;
  const int last = std::min<int>(p.store.hitCount, store::MaxRecords);
  for (int slot = p.viewer.viewPosition; slot <= last; ++slot) {
    hits.Set(slot, slot < store::MaxRecords ? hits.At(slot + 1) : std::int16_t{0});
  }
  --p.store.hitCount;
}

}  // namespace

Next RemoveHit(Program& p) {
  console::Console& con = p.console;
  con.PollTraps();
  if (!PositionHoldsHit(p)) {
    // Straight on after the notice: a press taken during its pause acts at
    // the continuation's first step, with nothing of this handler left.
    ui::NotFoundNotice(p);
    return Next::To(p.viewer.viewMode == ViewMode::AllView ? Routine::AllPage
                                                           : Routine::CommandLoop);
  }

  con.ResetViewport();
  con.PlaceCursor(ui::screen::PromptRow, 1);
  ui::SetColors(p, ui::AccentColor);
  con.WriteText(Question);
  con.PlaceCursor(ui::screen::PromptRow, AnswerColumn);
  ui::WaitKey(p);
  // A trap key pressed during the wait acts now, before the answer counts.
  con.PollTraps();
  if (!AnsweredYes(p)) {
    // Rewrites the prompt line from the current texts (without the position
    // number) and goes back to whatever F6 interrupted, where it stood.
    ui::DrawFrame(p);
    return Next::Resume();
  }

  CloseGap(p);
  con.PollTraps();
  con.PlaceCursor(ui::screen::PromptRow, 1);
  con.WriteText(Acknowledgement);
  ui::WaitKey(p);  // any key; which one does not matter
  con.PollTraps();
  ui::ComposeStatusText(p);
  p.frame.promptText = ui::prompt::AfterRemoval;
  ui::DrawFrame(p);
  con.PollTraps();
  if (p.store.hits.Empty()) {
    con.ClearViewport();  // the whole screen: the command prompt redraws its frame
    return Next::To(Routine::CommandLoop);
  }
  // The same position now shows the hit that moved into the removed one's place.
  return Next::To(Routine::HitPage);
}

}  // namespace quire::viewer
