// The answer parser of PromptedInput, kept apart from the editor so that it
// can be tested and fuzzed as a pure function.
#include "console/answer.hpp"

namespace quire::console {

std::optional<std::string> ParseAnswer(std::string_view typed) {
  const std::size_t start = typed.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    return std::string{};
  }
  std::string_view answer;
  std::string_view rest;
  if (typed[start] == '"') {
    const std::size_t close = typed.find('"', start + 1);
    answer = typed.substr(start + 1, close == std::string_view::npos ? close : close - start - 1);
    rest = close == std::string_view::npos ? std::string_view{} : typed.substr(close + 1);
  } else {
    const std::size_t comma = typed.find(',', start);
    answer = typed.substr(start, comma == std::string_view::npos ? comma : comma - start);
    rest = comma == std::string_view::npos ? std::string_view{} : typed.substr(comma);
    const std::size_t last = answer.find_last_not_of(' ');
    answer = answer.substr(0, last == std::string_view::npos ? 0 : last + 1);
  }
  if (rest.find_first_not_of(' ') != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string{answer};
}

}  // namespace quire::console
