// How F3 compares a search text with a record, apart from the screen: the
// fold that lets the letters a to z match in either case, and the walk over
// a record's lines that finds the text. The search on the screen and
// `quire --query` both call it, so that the two select the same records.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "store/record_store.hpp"

namespace quire::store {

// Only the letters a to z change (to capitals); every other byte stays
// itself, the letters above 127 of either charset included. ASCII bytes
// never occur inside a UTF-8 sequence, so the fold cannot break one.
char SearchFolded(char c);
std::string SearchFolded(std::string_view text);
// The same into `out`, a buffer a scan reuses, so that examining a line
// allocates nothing once the buffer has grown to the longest line.
void SearchFoldInto(std::string_view text, std::string& out);

// Whether `record` holds `searchText` (folded already) in one of its lines.
// The lines are looked at from slot 1 up, each compared before the end
// test, so the line holding "~" is searched too, and nothing after it or
// after slot 23; keyword and hidden lines count like any other. A number
// outside 1..MaxRecords names a record without lines (record 0 is the
// placeholder, whose banner no search may find). `beforeEachLine`, when
// given, is called before each line is taken: the screen's safe point,
// which may throw to abandon the search. `scratch` holds the folded line.
bool RecordHoldsText(const RecordStore& records, int record, std::string_view searchText,
                     std::string& scratch, const std::function<void()>& beforeEachLine = {});

}  // namespace quire::store
