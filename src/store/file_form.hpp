// How a data file spells its text: its character set and its line ends,
// decided for each file when it is loaded and kept for writing its records
// back. A file made on DOS is code page 437 with CR LF; one written in an
// editor today is UTF-8 with line feeds, perhaps after a byte-order mark.
#pragma once

#include <cstdint>

namespace quire::store {

enum class Encoding : std::uint8_t { Cp437, Utf8 };
enum class LineEnds : std::uint8_t { CrLf, Lf };

struct FileForm {
  Encoding encoding = Encoding::Cp437;
  LineEnds lineEnds = LineEnds::CrLf;
  // The file began with a UTF-8 byte-order mark: not part of its first
  // line, and written back in front of what is written.
  bool byteOrderMark = false;

  friend bool operator==(const FileForm&, const FileForm&) = default;
};

}  // namespace quire::store
