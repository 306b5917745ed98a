// Reading a data file into the record store by the slot rules: slots 1 to 21
// take lines as they come, slot 22 a keyword line (or a bare "{"), slot 23
// only the end line (or a bare "~"), a line that did not fit is carried into
// the next record, records past the hundredth are dropped, and the end step
// closes the data with its three markers. No screen and no program state:
// the caller learns of each step through a few hooks.
//
// A load also tells whether it kept all the file held, so that the program
// can refuse to write the records over the very file they came from when
// that would drop what was never loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "store/data_file.hpp"
#include "store/record_store.hpp"

namespace quire::store {

inline constexpr std::string_view DefaultDataFileName = "ADDR    .DB ";
inline constexpr std::string_view DataFileExtension = ".DB ";
inline constexpr std::string_view LineEndText = "\r\n";

// The slots of a record by what they may take.
inline constexpr int LastFreeSlot = 21;
inline constexpr int KeywordSlot = 22;
inline constexpr int EndSlot = 23;

enum class LoadFailure : std::uint8_t {
  ReadLine,   // nothing more could be read (or a line was too long)
  StoreLine,  // the text budget is used up
};

struct LoadHooks {
  // Between two lines, and between two pieces of what follows the data when
  // that is looked through: where the caller may act on a key (and, by
  // throwing, abandon the load; what was stored stays).
  std::function<void()> betweenLines;
  // A record was closed; its number.
  std::function<void(int record)> recordClosed;
  // A read or store failed; the load then ends with what it has.
  std::function<void(LoadFailure)> failed;
};

struct Loaded {
  std::int16_t totalRecords = 0;
  // Whether the records hold all the file held, so that writing them back
  // loses nothing. Not so when records past the hundredth were dropped, a
  // line did not fit the text budget or could not be read, or something
  // other than blanks and line ends stands after the end marker (or before
  // it, in a record the end marker left uncounted). A lone "}" as the end
  // marker, blank lines and a Ctrl-Z with whatever follows it are no loss.
  bool complete = false;
};

// Reads `file` into `records` (which the caller has reset). `record` is the
// number of the record being filled: the caller's counter, so that an
// abandoned load leaves its count there.
Loaded LoadRecords(DataFileReader& file, RecordStore& records, std::int16_t& record,
                   const LoadHooks& hooks);

}  // namespace quire::store
