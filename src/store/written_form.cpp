// The written form of records, as one function of the store for the writer's
// loop and as whole bytes for checks against the loader.
#include "store/written_form.hpp"

#include "store/loader.hpp"

namespace quire::store {

int WrittenSlots(const RecordStore& records, int record) {
  if (record < 0 || record > MaxRecords) {
    return 0;
  }
  for (int slot = 1; slot <= MaxLineSlots; ++slot) {
    if (Contains(records.Line(record, slot), RecordEndMarker)) {
      return slot;
    }
  }
  return MaxLineSlots;
}

std::string WrittenBytes(const RecordStore& records, std::span<const std::int16_t> order) {
  std::string bytes;
  for (const std::int16_t record : order) {
    const int slots = WrittenSlots(records, record);
    for (int slot = 1; slot <= slots; ++slot) {
      bytes += records.Line(record, slot);
      bytes += LineEndText;
    }
  }
  bytes += EndOfDataText;
  return bytes;
}

}  // namespace quire::store
