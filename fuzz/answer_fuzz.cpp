// Fuzzes the answer parser: any typed line gives an answer or a refusal, and
// an answer is always a part of the line, never longer than it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/answer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view typed(reinterpret_cast<const char*>(data), size);
  const auto answer = quire::console::ParseAnswer(typed);
  if (answer) {
    if (answer->size() > typed.size() || typed.find(*answer) == std::string_view::npos) {
      std::abort();
    }
    // A line of blanks and tabs only is an empty answer.
    if (typed.find_first_not_of(" \t") == std::string_view::npos && !answer->empty()) {
      std::abort();
    }
  }
  return 0;
}
