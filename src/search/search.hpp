// The three searches and the not-found notice. Each search rebuilds or
// narrows the hit list and ends at the viewer; a search that counts no hit,
// and a command refused for an empty hit list, show the notice first.
#pragma once

#include "app/program.hpp"

namespace quire::search {

// F3: every record, line by line up to its "~" line, case of a-z ignored.
Next SearchAllRecords(Program& p);
// F4: the records of the current hits, narrowed in place.
Next SearchWithinHits(Program& p);
// F9: keyword lines, "{" followed by the typed text.
Next KeywordSearch(Program& p);
// "Search Record NOT FOUND" on line 25 for a fixed pause with the key traps
// live, then the command bindings. Returns to its caller.
void NotFoundNotice(Program& p);

}  // namespace quire::search
