// `quire --query TEXT [FILE]`: the records that F3 with TEXT finds, printed
// for a mail client (mutt, neomutt, aerc) or as text, with no terminal at
// all. The file is loaded as quire loads it (the same reader, slot rules,
// limits and charset decision), and the records are selected by the same
// match as F3 (store::RecordHoldsText), in file order.
//
// What it prints, in UTF-8:
//   - mutt: the line "quire: N matching records" ("1 matching record"),
//     which mail clients show and skip; then, for each record found, one
//     line per e-mail address in it (any line up to its "~" line, hidden
//     ones too; each address once, small and capital letters alike, in the
//     order found): ADDRESS, NAME and KEYWORDS, separated by tabs. NAME is
//     the first line the viewer shows for the record, trimmed of blanks;
//     KEYWORDS are the texts after each "{" of its keyword lines, trimmed,
//     joined by single blanks (an empty field when there are none). A tab
//     or form feed inside NAME or KEYWORDS becomes a blank.
//   - text: the records found as the viewer shows them, a line each (not
//     wrapped), the records separated by one empty line; a record that shows
//     no line prints nothing.
// Control characters go out as the glyphs the screen shows, tab and form
// feed aside, as on the printer (text::PrintableUtf8).
//
// TEXT is taken as typed: no quotes, commas or blanks are parsed out of it.
// It must be what the F3 question could take as an answer in the file's
// charset: not empty, at most 255 characters, valid UTF-8 with no control
// character (C0 or DEL, which no key types into an answer), and, for a code
// page 437 file, only characters code page 437 holds (é, ü, ½, box drawing;
// not the glyphs ☺ to ⌂ that the screen shows for the bytes 1 to 31 and
// 127, which are never typed as those bytes). A UTF-8 file takes every
// other character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "store/file_form.hpp"
#include "store/record_store.hpp"

namespace quire::query {

enum class Format : std::uint8_t { Mutt, Text };

inline constexpr int FoundStatus = 0;         // at least one line after the message
inline constexpr int NothingFoundStatus = 1;  // also: the file could not be read
inline constexpr int UsageStatus = 2;         // TEXT is no search text

// The longest answer the F3 question takes, in characters.
inline constexpr std::size_t SearchTextLimit = 255;

// Where the output goes (standard output), a piece at a time: whole lines,
// up to about 64 KiB together.
using Output = std::function<void(std::string_view piece)>;

struct Answer {
  // For standard error, without the program's name in front; empty when
  // there is nothing to say. Nothing was output then.
  std::string complaint;
  int status = FoundStatus;
};

// Why `text` can be no search text in any file ("the search text is
// empty", ...); empty when it can be one.
std::string WhyNoSearchText(std::string_view text);

// The answer for `totalRecords` loaded records in `encoding`. `fileName`
// names the file in a complaint, as it is to be shown.
Answer AnswerRecords(const store::RecordStore& records, int totalRecords, store::Encoding encoding,
                     std::string_view text, Format format, std::string_view fileName,
                     const Output& output);

// Loads `file` and answers for its records.
Answer AnswerFile(const std::filesystem::path& file, std::string_view fileName,
                  std::string_view text, Format format, const Output& output);

}  // namespace quire::query
