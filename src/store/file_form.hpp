// How a data file spells its text: its character set and its line ends,
// decided for each file when it is loaded and kept for writing its records
// back. A file made on DOS is code page 437 with CR LF; one written in an
// editor today is UTF-8 with line feeds, perhaps after a byte-order mark.
#pragma once

#include <cstdint>
#include <string_view>

namespace quire::store {

enum class Encoding : std::uint8_t { Cp437, Utf8 };
enum class LineEnds : std::uint8_t { CrLf, Lf };

// The UTF-8 byte-order mark, as a file may begin with it.
inline constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

struct FileForm {
  Encoding encoding = Encoding::Cp437;
  LineEnds lineEnds = LineEnds::CrLf;
  // The file began with a UTF-8 byte-order mark: not part of its first
  // line, and written back in front of what is written.
  bool byteOrderMark = false;

  friend bool operator==(const FileForm&, const FileForm&) = default;
};

class RecordStore;

// The character set of what a load stored: UTF-8 when every stored line is
// valid UTF-8 and at least one holds a character of more than one byte, or
// the file began with a byte-order mark (text that is ASCII throughout
// reads the same either way, and without a mark stays code page 437); code
// page 437 otherwise, for the whole file, never in part.
Encoding StoredEncoding(const RecordStore& records, bool byteOrderMark);

// Decides `form.encoding` once a load has ended, as above. A file that
// began with a byte-order mark but is not UTF-8 after all is code page 437,
// and the mark is text of its first line again, so that the file is shown,
// searched and written back as the bytes it holds.
void SettleEncoding(RecordStore& records, FileForm& form);

}  // namespace quire::store
