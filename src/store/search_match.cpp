// The F3 match, one pass over a record's line slots with a folded copy of
// each line. The line is taken from the store afresh after the caller's
// safe point, as every reader of the store does.
#include "store/search_match.hpp"

#include <algorithm>

namespace quire::store {

char SearchFolded(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string SearchFolded(std::string_view text) {
  std::string out;
  SearchFoldInto(text, out);
  return out;
}

void SearchFoldInto(std::string_view text, std::string& out) {
  out.assign(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return SearchFolded(c); });
}

bool RecordHoldsText(const RecordStore& records, int record, std::string_view searchText,
                     std::string& scratch, const std::function<void()>& beforeEachLine) {
  if (record < 1 || record > MaxRecords) {
    return false;
  }
  for (int slot = 1; slot <= MaxLineSlots; ++slot) {
    if (beforeEachLine) {
      beforeEachLine();
    }
    const std::string& line = records.Line(record, slot);
    SearchFoldInto(line, scratch);
    if (Contains(scratch, searchText)) {
      return true;
    }
    if (Contains(line, RecordEndMarker)) {
      return false;
    }
  }
  return false;
}

}  // namespace quire::store
