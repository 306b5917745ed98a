// The data file as the writer puts it down: for each record its line slots
// from slot 1 up to and including the first that holds "~", every line
// ended by the file's line end (CR LF, or a line feed for a file that had
// line feeds only), then "}" and two line ends; the whole behind a
// byte-order mark when the loaded file began with one. The loader reads it back as the
// same records, except for shapes the format cannot carry: a keyword line
// holding "~" in slot 22 (it does not close its record when read), and three
// that a load makes only of a file without the usual form: a line holding "}"
// in slots 1 to 21 (the file's last line, or a line carried over from a full
// record), a last line ending in a line feed, and a record with no "~" in its
// 23 slots (a keyword line in slot 22 as the file's last line).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "store/file_form.hpp"
#include "store/record_store.hpp"

namespace quire::store {

// What ends each written line.
std::string_view LineEnd(const FileForm& form);
// What goes in front of the first record: the byte-order mark, if the form
// has one.
std::string_view Preamble(const FileForm& form);
// What follows the last record: "}" and two line ends.
std::string EndOfData(const FileForm& form);

// How many line slots of `record` are written: up to and including the
// first holding "~", every slot when none does, none for a number outside
// the store.
int WrittenSlots(const RecordStore& records, int record);

// The whole file for `order`, record numbers in the order they are written.
std::string WrittenBytes(const RecordStore& records, std::span<const std::int16_t> order,
                         const FileForm& form = {});

}  // namespace quire::store
