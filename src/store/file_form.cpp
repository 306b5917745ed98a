// Deciding a loaded file's character set from the lines it stored. Only
// what was loaded is looked at: that is all that is ever shown, searched,
// printed or written back.
#include "store/file_form.hpp"

#include "store/record_store.hpp"
#include "text/utf8.hpp"

namespace quire::store {

Encoding StoredEncoding(const RecordStore& records, bool byteOrderMark) {
  bool multiByte = false;
  for (int record = 1; record <= MaxRecords; ++record) {
    for (int slot = 1; slot <= MaxLineSlots; ++slot) {
      const std::string& line = records.Line(record, slot);
      for (std::size_t at = 0; at < line.size();) {
        if (static_cast<unsigned char>(line[at]) < 0x80) {
          ++at;
          continue;
        }
        const auto c = text::DecodeUtf8(line, at);
        if (!c) {
          return Encoding::Cp437;
        }
        multiByte = true;
        at += c->length;
      }
    }
  }
  return multiByte || byteOrderMark ? Encoding::Utf8 : Encoding::Cp437;
}

}  // namespace quire::store
