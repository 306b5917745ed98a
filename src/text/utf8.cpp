// Strict UTF-8 decoding (the ranges of RFC 3629's table), the encoder, and
// names made safe for a message.
#include "text/utf8.hpp"

#include <locale.h>  // NOLINT(modernize-deprecated-headers): newlocale, uselocale
#include <wchar.h>   // NOLINT(modernize-deprecated-headers): wcwidth

#include <array>
#include <cstdint>

#include "text/cp437.hpp"

namespace quire::text {
namespace {

// The allowed range of the second byte after each lead byte; the later
// bytes are always 0x80 to 0xBF.
struct Lead {
  std::size_t length;
  std::uint8_t secondLow;
  std::uint8_t secondHigh;
};

std::optional<Lead> LeadOf(std::uint8_t byte) {
  if (byte < 0x80) {
    return Lead{1, 0, 0};
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    return Lead{2, 0x80, 0xBF};
  }
  if (byte == 0xE0) {
    return Lead{3, 0xA0, 0xBF};  // no overlong forms
  }
  if (byte == 0xED) {
    return Lead{3, 0x80, 0x9F};  // no surrogates
  }
  if (byte >= 0xE1 && byte <= 0xEF) {
    return Lead{3, 0x80, 0xBF};
  }
  if (byte == 0xF0) {
    return Lead{4, 0x90, 0xBF};  // no overlong forms
  }
  if (byte >= 0xF1 && byte <= 0xF3) {
    return Lead{4, 0x80, 0xBF};
  }
  if (byte == 0xF4) {
    return Lead{4, 0x80, 0x8F};  // nothing past U+10FFFF
  }
  return std::nullopt;
}

constexpr std::array<std::uint8_t, 5> LeadBits = {0, 0x7F, 0x1F, 0x0F, 0x07};

}  // namespace

std::optional<Utf8Character> DecodeUtf8(std::string_view text, std::size_t at) {
  if (at >= text.size()) {
    return std::nullopt;
  }
  const auto first = static_cast<std::uint8_t>(text[at]);
  const std::optional<Lead> lead = LeadOf(first);
  if (!lead || text.size() - at < lead->length) {
    return std::nullopt;
  }
  auto code = static_cast<char32_t>(first & LeadBits.at(lead->length));
  for (std::size_t k = 1; k < lead->length; ++k) {
    const auto next = static_cast<std::uint8_t>(text[at + k]);
    const bool inRange =
        k == 1 ? next >= lead->secondLow && next <= lead->secondHigh : (next & 0xC0U) == 0x80U;
    if (!inRange) {
      return std::nullopt;
    }
    code = (code << 6U) | (next & 0x3FU);
  }
  return Utf8Character{code, lead->length};
}

int CharacterWidth(char32_t code) {
  if (code >= 0x20 && code < 0x7F) {
    return 1;
  }
  // Made once and never changed; a locale that cannot be made (a system
  // without C.UTF-8) leaves every character one cell wide.
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (utf8 == locale_t{}) {
    return 1;
  }
  const locale_t before = ::uselocale(utf8);
  const int width = ::wcwidth(static_cast<wchar_t>(code));
  ::uselocale(before);
  return width == 0 || width == 2 ? width : 1;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  const auto c = static_cast<std::uint32_t>(codePoint);
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string PrintableUtf8(std::string_view line, Charset charset) {
  std::string out;
  out.reserve(line.size());
  const auto put = [&out](char32_t c) {
    if (c == U'\t' || c == U'\f') {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7F) {
      AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
    } else if (c >= 0x80 && c < 0xA0) {
      AppendUtf8(out, U'\uFFFD');
    } else {
      AppendUtf8(out, c);
    }
  };
  for (std::size_t at = 0; at < line.size();) {
    const auto byte = static_cast<std::uint8_t>(line[at]);
    if (charset == Charset::Cp437) {
      put(byte < 0x80 ? char32_t{byte} : Cp437ToUnicode(byte));
      ++at;
      continue;
    }
    const std::optional<Utf8Character> c = DecodeUtf8(line, at);
    put(c ? c->code : U'\uFFFD');
    at += c ? c->length : 1;
  }
  return out;
}

std::string EscapedForMessage(std::string_view name) {
  static constexpr std::string_view Hex = "0123456789ABCDEF";
  std::string out;
  std::size_t i = 0;
  while (i < name.size()) {
    const std::optional<Utf8Character> c = DecodeUtf8(name, i);
    const bool control = c && (c->code < 0x20 || (c->code >= 0x7F && c->code < 0xA0));
    if (c && !control) {
      out.append(name.substr(i, c->length));
      i += c->length;
      continue;
    }
    const std::size_t length = c ? c->length : 1;
    for (std::size_t k = 0; k < length; ++k) {
      const auto byte = static_cast<std::uint8_t>(name[i + k]);
      out += "\\x";
      out.push_back(Hex.at(byte >> 4U));
      out.push_back(Hex.at(byte & 0x0FU));
    }
    i += length;
  }
  return out;
}

}  // namespace quire::text
