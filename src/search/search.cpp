// Placeholder until the searches are built: each command leaves for the
// viewer without a visible effect.
#include "search/search.hpp"

#include "viewer/viewer.hpp"

namespace quire::search {

Next SearchAllRecords(Program&) { return Next::run(&viewer::ViewerEntry); }
Next SearchWithinHits(Program&) { return Next::run(&viewer::ViewerEntry); }
Next KeywordSearch(Program&) { return Next::run(&viewer::ViewerEntry); }
void NotFoundNotice(Program&) {}

}  // namespace quire::search
