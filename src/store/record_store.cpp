// The record grid's writes, with the text budget that bounds a load.
#include "store/record_store.hpp"

#include "store/data_file.hpp"

namespace quire::store {

bool RecordStore::SetLine(int record, int slot, std::string_view text) {
  std::string& line = lines_.at(Index(record, slot));
  const std::size_t after = textBytes_ - line.size() + text.size();
  if (after > TextBudget) {
    return false;
  }
  line.assign(text);
  textBytes_ = after;
  return true;
}

void RecordStore::Reset() {
  for (std::string& line : lines_) {
    std::string().swap(line);
  }
  textBytes_ = 0;
}

}  // namespace quire::store
