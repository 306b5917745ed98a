// The three searches. Each rebuilds or narrows the hit list and ends at the
// viewer; a search that counts no hit shows the not-found notice first.
#pragma once

#include "app/program.hpp"

namespace quire::search {

// F3: every record, line by line up to its "~" line, case of a-z ignored.
Next SearchAllRecords(Program& p);
// F4: refused for an empty hit list; otherwise on to NarrowHits.
Next SearchWithinHits(Program& p);
// The second search itself: the records of the current hits, narrowed in place.
Next NarrowHits(Program& p);
// F9: keyword lines, "{" followed by the typed text.
Next KeywordSearch(Program& p);

}  // namespace quire::search
