// The record grid's writes, with the text budget that bounds a load.
#include "store/record_store.hpp"

#include <new>
#include <stdexcept>

#include "store/data_file.hpp"

namespace quire::store {

std::size_t RecordStore::Index(int record, int slot) {
  const std::size_t index =
      static_cast<std::size_t>(record) * (MaxLineSlots + 1) + static_cast<std::size_t>(slot);
  if (index >= Slots) {
    throw std::out_of_range("quire: record line outside the grid");
  }
  return index;
}

const std::string& RecordStore::EmptyLine() {
  static const std::string empty;
  return empty;
}

bool RecordStore::SetLine(int record, int slot, std::string_view text) {
  const std::size_t index = Index(record, slot);
  try {
    if (index >= lines_.size()) {
      if (text.empty()) {
        return true;  // an empty line is what is there already
      }
      lines_.reserve(Slots);
      lines_.resize(index + 1);
    }
    std::string& line = lines_[index];
    const std::size_t after = textBytes_ - line.size() + text.size();
    if (after > TextBudget) {
      return false;
    }
    line.assign(text);
    textBytes_ = after;
    return true;
  } catch (const std::bad_alloc&) {
    return false;  // the memory ran out before the budget did; the old line stays
  }
}

void RecordStore::Reset() {
  lines_.clear();
  textBytes_ = 0;
}

}  // namespace quire::store
