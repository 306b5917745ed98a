// Finding addresses by their "@": from each one the local part is grown to
// the left and the domain to the right, then both are checked. A line is
// looked through once; lines without an "@" cost one memchr.
#include "query/addresses.hpp"

#include <algorithm>
#include <cstddef>

namespace quire::query {
namespace {

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsLetterOrDigit(char c) {
  return IsLetter(c) || (c >= '0' && c <= '9');
}

bool IsLocalCharacter(char c) {
  return IsLetterOrDigit(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}

bool IsDomainCharacter(char c) {
  return IsLetterOrDigit(c) || c == '.' || c == '-';
}

bool IsHighByte(char c) {
  return static_cast<unsigned char>(c) >= 0x80;
}

bool IsLabel(std::string_view label) {
  return !label.empty() && label.front() != '-' && label.back() != '-';
}

// At least two labels; the last of letters only, two or more.
bool IsDomain(std::string_view domain) {
  const std::size_t lastDot = domain.rfind('.');
  if (lastDot == std::string_view::npos) {
    return false;
  }
  const std::string_view top = domain.substr(lastDot + 1);
  if (top.size() < 2 || !std::all_of(top.begin(), top.end(), IsLetter)) {
    return false;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = domain.find('.', start);
    if (!IsLabel(domain.substr(start, dot == std::string_view::npos ? dot : dot - start))) {
      return false;
    }
    if (dot == std::string_view::npos) {
      return true;
    }
    start = dot + 1;
  }
}

}  // namespace

std::vector<std::string_view> FindAddresses(std::string_view line) {
  std::vector<std::string_view> found;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = line.find('@', from);
    if (at == std::string_view::npos) {
      return found;
    }
    std::size_t start = at;
    while (start > 0 && IsLocalCharacter(line[start - 1])) {
      --start;
    }
    while (start < at && line[start] == '.') {
      ++start;
    }
    std::size_t end = at + 1;
    while (end < line.size() && IsDomainCharacter(line[end])) {
      ++end;
    }
    std::size_t domainEnd = end;
    while (domainEnd > at + 1 && (line[domainEnd - 1] == '.' || line[domainEnd - 1] == '-')) {
      --domainEnd;
    }
    const std::string_view domain = line.substr(at + 1, domainEnd - at - 1);
    // A byte above 127 on either side makes it part of a word that is not
    // ASCII: a letter of code page 437, or of a UTF-8 address.
    const bool glued = (start > 0 && IsHighByte(line[start - 1])) ||
                       (domainEnd == end && end < line.size() && IsHighByte(line[end]));
    if (start < at && !glued && IsDomain(domain)) {
      found.push_back(line.substr(start, domainEnd - start));
    }
    // The next "@" cannot start inside the domain just read.
    from = std::max(end, at + 1);
  }
}

}  // namespace quire::query
