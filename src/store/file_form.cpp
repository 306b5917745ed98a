// Deciding a loaded file's character set from the lines it stored. Only
// what was loaded is looked at: that is all that is ever shown, searched,
// printed or written back.
#include "store/file_form.hpp"

#include <string>

#include "store/record_store.hpp"
#include "text/utf8.hpp"

namespace quire::store {

// The lines are looked through as one text, each behind a line feed: a
// line feed ends any sequence, so the text is UTF-8 exactly when every line
// is, and one long text is looked through faster than many short ones.
Encoding StoredEncoding(const RecordStore& records, bool byteOrderMark) {
  std::string text;
  for (int record = 1; record <= MaxRecords; ++record) {
    for (int slot = 1; slot <= MaxLineSlots; ++slot) {
      text += records.Line(record, slot);
      text += '\n';
    }
  }
  switch (text::KindOfUtf8(text)) {
    case text::Utf8Kind::Invalid:
      return Encoding::Cp437;
    case text::Utf8Kind::MultiByte:
      return Encoding::Utf8;
    case text::Utf8Kind::Ascii:
      break;
  }
  return byteOrderMark ? Encoding::Utf8 : Encoding::Cp437;
}

}  // namespace quire::store
