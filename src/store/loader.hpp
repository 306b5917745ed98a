// Reading a data file into the record store by the slot rules: slots 1 to 21
// take lines as they come, slot 22 a keyword line (or a bare "{"), slot 23
// only the end line (or a bare "~"), a line that did not fit is carried into
// the next record, records past the hundredth are dropped, and the end step
// closes the data with its three markers. No screen and no program state:
// the caller learns of each step through a few hooks.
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
  // Between two lines: where the caller may act on a key (and, by throwing,
  // abandon the load; what was stored stays).
  std::function<void()> betweenLines;
  // A record was closed; its number.
  std::function<void(int record)> recordClosed;
  // A read or store failed; the load then ends with what it has.
  std::function<void(LoadFailure)> failed;
};

// Reads `file` into `records` (which the caller has reset) and returns the
// number of records loaded. `record` is the number of the record being
// filled: the caller's counter, so that an abandoned load leaves its count
// there.
std::int16_t LoadRecords(DataFileReader& file, RecordStore& records, std::int16_t& record,
                         const LoadHooks& hooks);

}  // namespace quire::store
