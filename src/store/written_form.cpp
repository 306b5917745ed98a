// The written form of records, as one function of the store for the writer's
// loop and as whole bytes for checks against the loader. The form is the
// loaded file's, so that a file written back keeps its line ends and its
// byte-order mark: a well-formed file comes back byte for byte.
#include "store/written_form.hpp"

#include "store/data_file.hpp"
#include "store/loader.hpp"

namespace quire::store {

std::string_view LineEnd(const FileForm& form) {
  return form.lineEnds == LineEnds::Lf ? std::string_view("\n") : LineEndText;
}

std::string_view Preamble(const FileForm& form) {
  return form.byteOrderMark ? ByteOrderMark : std::string_view();
}

std::string EndOfData(const FileForm& form) {
  std::string text(FileEndMarker);
  text += LineEnd(form);
  text += LineEnd(form);
  return text;
}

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

std::string WrittenBytes(const RecordStore& records, std::span<const std::int16_t> order,
                         const FileForm& form) {
  std::string bytes(Preamble(form));
  for (const std::int16_t record : order) {
    const int slots = WrittenSlots(records, record);
    for (int slot = 1; slot <= slots; ++slot) {
      bytes += records.Line(record, slot);
      bytes += LineEnd(form);
    }
  }
  bytes += EndOfData(form);
  return bytes;
}

}  // namespace quire::store
