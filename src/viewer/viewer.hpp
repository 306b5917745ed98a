// The record viewer: one record at a time in the work area, paging through
// the hits or through all records with wrap-around at both ends.
#pragma once

#include "app/program.hpp"

namespace quire::viewer {

Next ViewerEntry(Program& p);
// Draw a page, then idle under the viewer bindings until a trap leaves.
[[noreturn]] Next HitPage(Program& p);
[[noreturn]] Next AllPage(Program& p);
// The page of the view last shown, with the viewer's texts composed afresh
// (the way back from help).
Next ResumeView(Program& p);
void ComposeViewerTexts(Program& p);
// The page keys' handlers: the page at the new position.
Next PreviousPage(Program& p);
Next NextPage(Program& p);

}  // namespace quire::viewer
