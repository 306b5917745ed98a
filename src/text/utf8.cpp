// Strict UTF-8 decoding (the ranges of RFC 3629's table), the encoder, and
// names made safe for a message.
#include "text/utf8.hpp"

#include <locale.h>  // NOLINT(modernize-deprecated-headers): newlocale, uselocale
#include <wchar.h>   // NOLINT(modernize-deprecated-headers): wcwidth

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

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

constexpr std::optional<Lead> LeadOf(std::uint8_t byte) {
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

namespace {

// For each lead byte: the length of its sequence (0: none starts with it)
// and the range its second byte must lie in. The same rules as LeadOf, as
// tables, for the long run through a whole file.
struct LeadTables {
  std::array<std::uint8_t, 256> length{};
  std::array<std::uint8_t, 256> secondLow{};
  std::array<std::uint8_t, 256> secondHigh{};
};

constexpr LeadTables MakeLeadTables() {
  LeadTables t;
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<std::size_t>(byte);
    if (byte < 0x80) {
      t.length.at(b) = 1;  // ASCII: any byte may follow
      t.secondHigh.at(b) = 0xFF;
    } else if (const std::optional<Lead> lead = LeadOf(static_cast<std::uint8_t>(byte))) {
      t.length.at(b) = static_cast<std::uint8_t>(lead->length);
      t.secondLow.at(b) = lead->secondLow;
      t.secondHigh.at(b) = lead->secondHigh;
    }
  }
  return t;
}

constexpr LeadTables Leads = MakeLeadTables();

}  // namespace

namespace {

// One character's test, without a branch on its length: text that mixes two-
// and three-byte characters at random would otherwise cost a mispredicted
// branch a character. An ASCII character takes the run of ASCII behind it
// along, up to eight bytes. Reads eight bytes: the caller sees that they are
// there. Returns how far to go on, or 0 when the character is not valid.
constexpr std::ptrdiff_t StepBytes = 8;

inline unsigned StepUtf8(const std::uint8_t* p, unsigned& highBytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  const std::uint64_t high = word & 0x8080808080808080U;
  // The first byte in memory is the lowest on a little-endian machine.
  const int before =
      std::endian::native == std::endian::little ? std::countr_zero(high) : std::countl_zero(high);
  const unsigned asciiRun = high == 0 ? 8U : static_cast<unsigned>(before) / 8U;
  const std::uint8_t lead = p[0];
  const unsigned length = Leads.length[lead];
  // Bitwise, not logical: every test is made, and none is a branch.
  const auto bit = [](bool holds) { return static_cast<unsigned>(holds); };
  const unsigned fits = bit(length != 0) & bit(p[1] >= Leads.secondLow[lead]) &
                        bit(p[1] <= Leads.secondHigh[lead]) &
                        (bit(length < 3) | bit((p[2] & 0xC0U) == 0x80U)) &
                        (bit(length < 4) | bit((p[3] & 0xC0U) == 0x80U));
  highBytes |= lead;
  const unsigned step = lead < 0x80 ? asciiRun : length;
  return fits != 0 ? step : 0;
}

}  // namespace

namespace {

// A stretch of text to look through: from `p` to `bound`; the character at
// the bound may run on past it, up to `textEnd`.
struct Stretch {
  const std::uint8_t* p = nullptr;
  const std::uint8_t* bound = nullptr;
  const std::uint8_t* textEnd = nullptr;
};

// Walks a stretch on its own to its bound; false when it is not UTF-8.
bool FinishStretch(Stretch s, unsigned& highBytes) {
  while (s.p < s.bound) {
    if (s.textEnd - s.p >= StepBytes) {
      const unsigned step = StepUtf8(s.p, highBytes);
      if (step == 0) {
        return false;
      }
      s.p += step;
      continue;
    }
    const std::string_view rest(reinterpret_cast<const char*>(s.p),
                                static_cast<std::size_t>(s.textEnd - s.p));
    const std::optional<Utf8Character> c = DecodeUtf8(rest, 0);
    if (!c) {
      return false;
    }
    highBytes |= *s.p;
    s.p += c->length;
  }
  return true;
}

// Each character's length depends on its first byte, so one walk through a
// text is a chain of dependent loads. Four stretches are walked side by
// side, so that the processor works on four chains at once; a stretch near
// its bound is finished on its own and the next one takes its place.
Utf8Kind KindOfStretches(std::span<const Stretch> stretches) {
  constexpr std::size_t Lanes = 4;
  unsigned highBytes = 0;
  std::array<Stretch, Lanes> lane{};
  std::size_t next = 0;
  std::size_t busy = 0;
  for (;;) {
    while (busy < Lanes && next < stretches.size()) {
      lane.at(busy++) = stretches[next++];
    }
    if (busy < Lanes) {
      break;  // too few left to walk side by side
    }
    // A step takes at most eight bytes: the least room, in steps of eight,
    // says how many rounds need no look at the bounds.
    std::ptrdiff_t rounds = PTRDIFF_MAX;
    std::size_t tightest = 0;
    for (std::size_t k = 0; k < Lanes; ++k) {
      const std::ptrdiff_t room = (lane.at(k).bound - lane.at(k).p) / StepBytes - 1;
      if (room < rounds) {
        rounds = room;
        tightest = k;
      }
    }
    // The four walkers in locals of their own, so that they stay in
    // registers.
    std::array<const std::uint8_t*, Lanes> at{};
    for (std::size_t k = 0; k < Lanes; ++k) {
      at[k] = lane[k].p;
    }
    unsigned high = 0;
    const std::ptrdiff_t rounds0 = rounds;
    for (; rounds > 0; --rounds) {
      for (std::size_t k = 0; k < Lanes; ++k) {
        const unsigned step = StepUtf8(at[k], high);
        if (step == 0) {
          return Utf8Kind::Invalid;
        }
        at[k] += step;
      }
    }
    highBytes |= high;
    for (std::size_t k = 0; k < Lanes; ++k) {
      lane[k].p = at[k];
    }
    if (rounds0 > 0) {
      continue;  // steps are mostly shorter than eight bytes: room is left
    }
    if (!FinishStretch(lane.at(tightest), highBytes)) {
      return Utf8Kind::Invalid;
    }
    lane.at(tightest) = lane.at(--busy);
  }
  for (std::size_t k = 0; k < busy; ++k) {
    if (!FinishStretch(lane.at(k), highBytes)) {
      return Utf8Kind::Invalid;
    }
  }
  return (highBytes & 0x80U) != 0 ? Utf8Kind::MultiByte : Utf8Kind::Ascii;
}

Stretch Whole(std::string_view text) {
  const auto* begin = reinterpret_cast<const std::uint8_t*>(text.data());
  return Stretch{begin, begin + text.size(), begin + text.size()};
}

}  // namespace

// One long text is cut into four stretches, each begun at a character's
// start.
Utf8Kind KindOfUtf8(std::string_view text) {
  constexpr std::size_t Parts = 4;
  const Stretch whole = Whole(text);
  std::array<const std::uint8_t*, Parts + 1> cut{};
  for (std::size_t k = 0; k <= Parts; ++k) {
    const std::uint8_t* at = whole.p + text.size() * k / Parts;
    while (k != 0 && at < whole.textEnd && (*at & 0xC0U) == 0x80U) {
      ++at;  // a continuation byte: its character belongs to the stretch before
    }
    cut.at(k) = at;
  }
  std::array<Stretch, Parts> parts{};
  for (std::size_t k = 0; k < Parts; ++k) {
    parts.at(k) = Stretch{cut.at(k), cut.at(k + 1), whole.textEnd};
  }
  return KindOfStretches(parts);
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
