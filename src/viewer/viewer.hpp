// The record viewer: one record at a time in the work area, paging through
// the hits or through all records with wrap-around at both ends.
#pragma once

#include "app/program.hpp"

namespace quire::viewer {

Next ViewerEntry(Program& p);
Next HitPage(Program& p);
Next AllPage(Program& p);
void ComposeViewerTexts(Program& p);
// The page keys' handlers: they leave for the page at the new position.
[[noreturn]] void PreviousPage(Program& p);
[[noreturn]] void NextPage(Program& p);

}  // namespace quire::viewer
