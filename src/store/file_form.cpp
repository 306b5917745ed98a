// Deciding a loaded file's character set from the lines it stored. Only
// what was loaded is looked at: that is all that is ever shown, searched,
// printed or written back.
#include "store/file_form.hpp"

#include <string>
#include <string_view>

#include "store/record_store.hpp"
#include "text/utf8.hpp"

namespace quire::store {

Encoding StoredEncoding(const RecordStore& records, bool byteOrderMark) {
  int record = 1;
  int slot = 0;
  const auto nextLine = [&](std::string_view& line) {
    if (++slot > MaxLineSlots) {
      slot = 1;
      ++record;
    }
    if (record > MaxRecords) {
      return false;
    }
    line = records.Line(record, slot);
    return true;
  };
  switch (text::KindOfUtf8(nextLine)) {
    case text::Utf8Kind::Invalid:
      return Encoding::Cp437;
    case text::Utf8Kind::MultiByte:
      return Encoding::Utf8;
    case text::Utf8Kind::Ascii:
      break;
  }
  return byteOrderMark ? Encoding::Utf8 : Encoding::Cp437;
}

void SettleEncoding(RecordStore& records, FileForm& form) {
  form.encoding = StoredEncoding(records, form.byteOrderMark);
  if (form.byteOrderMark && form.encoding == Encoding::Cp437) {
    form.byteOrderMark = false;
    const std::string first = std::string{ByteOrderMark} + records.Line(1, 1);
    (void)records.SetLine(1, 1, first);
  }
}

}  // namespace quire::store
