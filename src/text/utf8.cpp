// Strict UTF-8 decoding (the ranges of RFC 3629's table), the encoder, and
// names made safe for a message.
#include "text/utf8.hpp"

#include <locale.h>  // NOLINT(modernize-deprecated-headers): newlocale, uselocale
#include <wchar.h>   // NOLINT(modernize-deprecated-headers): wcwidth

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// One character at a time, for short texts and machines without SSE2.
Utf8Kind KindOfUtf8Slowly(std::string_view text) {
  bool multiByte = false;
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<std::uint8_t>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::optional<Utf8Character> c = DecodeUtf8(text, at);
    if (!c) {
      return Utf8Kind::Invalid;
    }
    multiByte = true;
    at += c->length;
  }
  return multiByte ? Utf8Kind::MultiByte : Utf8Kind::Ascii;
}

#if defined(__SSE2__)

// Sixteen bytes at a time, each tested by what it is and by what the three
// bytes before it are, so that no byte waits for the length of the
// character before it:
// - a byte is a continuation byte (10xxxxxx) exactly when the byte before
//   it leads a sequence of two or more, or the one two before leads three
//   or more, or the one three before leads four;
// - C0, C1 and F5 to FF lead nothing;
// - after E0 comes A0 or more, after ED 9F or less, after F0 90 or more,
//   after F4 8F or less (no overlong forms, no surrogates, nothing past
//   U+10FFFF).
// These are the rules the decoder keeps, one character at a time.
class Utf8Blocks {
 public:
  // Tests the next sixteen bytes.
  void Take(__m128i bytes) {
    const __m128i before1 = Behind(bytes, 1);
    const __m128i before2 = Behind(bytes, 2);
    const __m128i before3 = Behind(bytes, 3);
    const __m128i continuation = _mm_andnot_si128(AtLeast(bytes, 0xC0), AtLeast(bytes, 0x80));
    const __m128i owed = _mm_or_si128(AtLeast(before1, 0xC0),
                                      _mm_or_si128(AtLeast(before2, 0xE0), AtLeast(before3, 0xF0)));
    __m128i wrong = _mm_xor_si128(continuation, owed);
    wrong = _mm_or_si128(wrong, _mm_or_si128(Equal(bytes, 0xC0), Equal(bytes, 0xC1)));
    wrong = _mm_or_si128(wrong, AtLeast(bytes, 0xF5));
    wrong = _mm_or_si128(wrong, _mm_andnot_si128(AtLeast(bytes, 0xA0), Equal(before1, 0xE0)));
    wrong = _mm_or_si128(wrong, _mm_and_si128(AtLeast(bytes, 0xA0), Equal(before1, 0xED)));
    wrong = _mm_or_si128(wrong, _mm_andnot_si128(AtLeast(bytes, 0x90), Equal(before1, 0xF0)));
    wrong = _mm_or_si128(wrong, _mm_and_si128(AtLeast(bytes, 0x90), Equal(before1, 0xF4)));
    wrong_ = _mm_or_si128(wrong_, wrong);
    high_ = _mm_or_si128(high_, bytes);
    last_ = bytes;
  }
  [[nodiscard]] Utf8Kind Kind() const {
    if (_mm_movemask_epi8(wrong_) != 0) {
      return Utf8Kind::Invalid;
    }
    return _mm_movemask_epi8(high_) != 0 ? Utf8Kind::MultiByte : Utf8Kind::Ascii;
  }

 private:
  // The bytes `n` places before each of `bytes`: the last of the block
  // before come in at the front.
  [[nodiscard]] __m128i Behind(__m128i bytes, int n) const {
    switch (n) {
      case 1:
        return _mm_or_si128(_mm_slli_si128(bytes, 1), _mm_srli_si128(last_, 15));
      case 2:
        return _mm_or_si128(_mm_slli_si128(bytes, 2), _mm_srli_si128(last_, 14));
      default:
        return _mm_or_si128(_mm_slli_si128(bytes, 3), _mm_srli_si128(last_, 13));
    }
  }
  // Unsigned byte comparisons, by the signed ones with the top bit flipped.
  static __m128i AtLeast(__m128i bytes, int value) {
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    return _mm_cmpgt_epi8(_mm_xor_si128(bytes, flip),
                          _mm_set1_epi8(static_cast<char>((value - 1) ^ 0x80)));
  }
  static __m128i Equal(__m128i bytes, int value) {
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(value)));
  }

  __m128i last_ = _mm_setzero_si128();
  __m128i wrong_ = _mm_setzero_si128();
  __m128i high_ = _mm_setzero_si128();
};

// Pieces go through a small staging buffer, each behind a line feed, and
// the buffer through the blocks: the pieces need not be copied into one
// text (fresh memory costs page faults), and a piece shorter than a block
// costs nothing more. A line feed ends any sequence, so the text is UTF-8
// exactly when every piece is. The blocks are looked at every so often, so
// that a file that is not UTF-8 stops the look early.
Utf8Kind KindOfPiecesQuickly(const std::function<bool(std::string_view&)>& next) {
  constexpr std::size_t Staging = 4096;
  Utf8Blocks blocks;
  std::array<char, Staging> staged{};
  std::size_t held = 0;
  const auto flush = [&](bool all) {
    std::size_t at = 0;
    for (; held - at >= 16; at += 16) {
      blocks.Take(_mm_loadu_si128(reinterpret_cast<const __m128i*>(staged.data() + at)));
    }
    if (all && at < held) {
      std::fill(staged.begin() + static_cast<std::ptrdiff_t>(held),
                staged.begin() + static_cast<std::ptrdiff_t>(at + 16), '\0');
      blocks.Take(_mm_loadu_si128(reinterpret_cast<const __m128i*>(staged.data() + at)));
      at = held;
    }
    std::copy(staged.begin() + static_cast<std::ptrdiff_t>(at),
              staged.begin() + static_cast<std::ptrdiff_t>(held), staged.begin());
    held -= at;
  };
  // Keeps room for a block and a line feed; false once the text is known
  // not to be UTF-8.
  const auto keepRoom = [&] {
    if (held < Staging - 1 - 16) {
      return true;
    }
    flush(false);
    return blocks.Kind() != Utf8Kind::Invalid;
  };
  std::string_view piece;
  while (next(piece)) {
    while (!piece.empty()) {
      const std::size_t take = std::min(Staging - 1 - held, piece.size());
      std::copy(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take),
                staged.begin() + static_cast<std::ptrdiff_t>(held));
      held += take;
      piece.remove_prefix(take);
      if (!keepRoom()) {
        return Utf8Kind::Invalid;
      }
    }
    staged.at(held++) = '\n';
    if (!keepRoom()) {
      return Utf8Kind::Invalid;
    }
  }
  flush(true);
  // A sequence cut off by the end owes continuation bytes that a zero is not.
  blocks.Take(_mm_setzero_si128());
  return blocks.Kind();
}

#endif

}  // namespace

Utf8Kind KindOfUtf8(const std::function<bool(std::string_view&)>& next) {
#if defined(__SSE2__)
  return KindOfPiecesQuickly(next);
#else
  Utf8Kind kind = Utf8Kind::Ascii;
  std::string_view piece;
  while (next(piece)) {
    const Utf8Kind own = KindOfUtf8Slowly(piece);
    if (own == Utf8Kind::Invalid) {
      return own;
    }
    kind = own == Utf8Kind::MultiByte ? own : kind;
  }
  return kind;
#endif
}

Utf8Kind KindOfUtf8(std::string_view text) {
#if defined(__SSE2__)
  if (text.size() >= 16) {
    bool given = false;
    return KindOfPiecesQuickly([&](std::string_view& piece) {
      piece = text;
      return !std::exchange(given, true);
    });
  }
#endif
  return KindOfUtf8Slowly(text);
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

namespace {

// A character as a device shows it: a C0 control or DEL as its code page
// 437 glyph (but tab and form feed, where `keepTabAndFormFeed`), a C1
// control as U+FFFD, anything else as it is.
char32_t Visible(char32_t c, bool keepTabAndFormFeed) {
  if (keepTabAndFormFeed && (c == U'\t' || c == U'\f')) {
    return c;
  }
  if (c < 0x20 || c == 0x7F) {
    return Cp437ToUnicode(static_cast<std::uint8_t>(c));
  }
  return c >= 0x80 && c < 0xA0 ? U'\uFFFD' : c;
}

bool IsPrintableAscii(char c) {
  return c >= 0x20 && c < 0x7F;
}

// Where the run of printable ASCII that starts at `at` ends. With SSE2,
// sixteen bytes at a time, the first byte that is not printable ASCII found
// by its bit in a mask; otherwise eight at a time while a word holds
// nothing else (no high bit, no byte below 32, no DEL; the test below 32
// may also flag the byte after such a byte, a borrow, which the look byte
// by byte passes over).
std::size_t EndOfPrintableAscii(std::string_view text, std::size_t at) {
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8(0x20);
  const __m128i del = _mm_set1_epi8(0x7F);
  while (text.size() - at >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    // As signed bytes, those above 127 are below 32 too.
    const __m128i printable =
        _mm_andnot_si128(_mm_cmplt_epi8(bytes, below), _mm_cmplt_epi8(bytes, del));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(printable));
    if (mask != 0xFFFFU) {
      return at + static_cast<std::size_t>(__builtin_ctz(~mask));
    }
    at += 16;
  }
#else
  constexpr std::uint64_t Ones = 0x0101010101010101U;
  constexpr std::uint64_t HighBits = 0x8080808080808080U;
  while (text.size() - at >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    const bool highBit = (word & HighBits) != 0;
    const bool below32 = ((word - Ones * 0x20) & ~word & HighBits) != 0;
    const bool del = ((word + Ones) & HighBits) != 0;  // no high bit: only 0x7F carries into it
    if (highBit || below32 || del) {
      break;
    }
    at += 8;
  }
#endif
  while (at < text.size() && IsPrintableAscii(text[at])) {
    ++at;
  }
  return at;
}

// What a code page 437 byte is on a device, in UTF-8: its character
// through Visible. Made once for each way of treating tab and form feed.
struct Spelling {
  std::array<char, 4> bytes{};
  std::size_t length = 0;
};
using Spellings = std::array<Spelling, 256>;

Spellings MakeCp437Spellings(bool keepTabAndFormFeed) {
  Spellings table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    const auto code = static_cast<std::uint8_t>(byte);
    std::string spelt;
    AppendUtf8(spelt,
               Visible(code < 0x80 ? char32_t{code} : Cp437ToUnicode(code), keepTabAndFormFeed));
    std::copy(spelt.begin(), spelt.end(), table.at(byte).bytes.begin());
    table.at(byte).length = spelt.size();
  }
  return table;
}

const Spellings& Cp437Spellings(bool keepTabAndFormFeed) {
  static const Spellings kept = MakeCp437Spellings(true);
  static const Spellings plain = MakeCp437Spellings(false);
  return keepTabAndFormFeed ? kept : plain;
}

// Text in `charset` as UTF-8, each character through Visible. Printable
// ASCII is itself in both charsets and through Visible, so a run of it is
// copied whole: most of a card is ASCII, and `quire --query` passes whole
// files through here.
// Code page 437: a byte takes at most three bytes in UTF-8, so the room is
// made once and filled in place.
void AppendVisibleCp437(std::string& out, std::string_view text, bool keepTabAndFormFeed) {
  const Spellings& spellings = Cp437Spellings(keepTabAndFormFeed);
  const std::size_t start = out.size();
  out.resize(start + text.size() * 3 + 1);  // one more: a spelling is copied four bytes wide
  std::size_t to = start;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t run = EndOfPrintableAscii(text, at);
    std::memcpy(&out[to], text.data() + at, run - at);
    to += run - at;
    at = run;
    if (at < text.size()) {
      const Spelling& spelt = spellings.at(static_cast<std::uint8_t>(text[at]));
      std::memcpy(&out[to], spelt.bytes.data(), spelt.bytes.size());
      to += spelt.length;
      ++at;
    }
  }
  out.resize(to);
}

void AppendVisibleUtf8(std::string& out, std::string_view text, Charset charset,
                       bool keepTabAndFormFeed) {
  if (charset == Charset::Cp437) {
    AppendVisibleCp437(out, text, keepTabAndFormFeed);
    return;
  }
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t run = EndOfPrintableAscii(text, at);
    if (run != at) {
      out.append(text.substr(at, run - at));
      at = run;
      continue;
    }
    const std::optional<Utf8Character> decoded = DecodeUtf8(text, at);
    at += decoded ? decoded->length : 1;
    AppendUtf8(out, Visible(decoded ? decoded->code : U'\uFFFD', keepTabAndFormFeed));
  }
}

}  // namespace

std::string PrintableUtf8(std::string_view line, Charset charset) {
  std::string out;
  out.reserve(line.size());
  AppendVisibleUtf8(out, line, charset, true);
  return out;
}

void AppendPrintableUtf8(std::string& out, std::string_view line, Charset charset) {
  AppendVisibleUtf8(out, line, charset, true);
}

std::string ShownName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  AppendVisibleUtf8(out, name, Charset::Utf8, false);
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
