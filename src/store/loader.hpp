// Loading a data file into the record store: the slot rules that split and
// close records, the record count on the status line as records close, and
// the end step that closes the data with its three markers.
#pragma once

#include <string_view>

#include "app/program.hpp"

namespace quire::store {

inline constexpr std::string_view DefaultDataFileName = "ADDR    .DB ";
inline constexpr std::string_view DataFileExtension = ".DB ";
inline constexpr std::string_view LineEndText = "\r\n";
inline constexpr std::string_view LoadingText = "Loading Data File.......";

Next LoadDataFile(Program& p);

}  // namespace quire::store
