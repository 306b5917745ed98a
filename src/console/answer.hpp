// How a typed line becomes an answer: leading blanks and tabs skipped; a
// quoted answer runs to the next double quote, any other to the first comma
// with its trailing blanks removed; anything but blanks after the answer
// means the line is refused and asked for again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quire::console {

// The answer in a typed line, or nothing when the line must be typed again.
std::optional<std::string> ParseAnswer(std::string_view typed);

}  // namespace quire::console
