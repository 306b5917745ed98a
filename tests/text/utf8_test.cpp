// Strict UTF-8: what is a character and what is not, lines as a device
// gets them, and names made safe for a message on a terminal.
#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quire::text {
namespace {

TEST(Utf8, DecodesWholeValidSequencesOnly) {
  struct Case {
    std::string bytes;
    std::optional<char32_t> code;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"A", U'A', "ASCII"},
      {"\xc3\xbc", U'\u00fc', "two bytes"},
      {"\xe2\x95\x90", U'\u2550', "three bytes"},
      {"\xf0\x9f\x98\x80", U'\U0001F600', "four bytes"},
      {"\xf4\x8f\xbf\xbf", U'\U0010FFFF', "the last code point"},
      {"\xc3", std::nullopt, "cut short"},
      {"\xc3(", std::nullopt, "a lead without its continuation"},
      {"\x80", std::nullopt, "a lone continuation byte"},
      {"\xc0\xaf", std::nullopt, "overlong, two bytes"},
      {"\xe0\x80\xaf", std::nullopt, "overlong, three bytes"},
      {"\xf0\x80\x80\xaf", std::nullopt, "overlong, four bytes"},
      {"\xed\xa0\x80", std::nullopt, "a surrogate"},
      {"\xf4\x90\x80\x80", std::nullopt, "past U+10FFFF"},
      {"\xff", std::nullopt, "never in UTF-8"},
  };
  for (const Case& c : cases) {
    const auto decoded = DecodeUtf8(c.bytes, 0);
    ASSERT_EQ(decoded.has_value(), c.code.has_value()) << c.why;
    if (decoded) {
      EXPECT_EQ(decoded->code, *c.code) << c.why;
      EXPECT_EQ(decoded->length, c.bytes.size()) << c.why;
      std::string encoded;
      AppendUtf8(encoded, *c.code);
      EXPECT_EQ(encoded, c.bytes) << c.why;
    }
  }
}

// What KindOfUtf8 must say, the slow way: one character at a time.
Utf8Kind SlowKind(std::string_view text) {
  bool multiByte = false;
  for (std::size_t at = 0; at < text.size();) {
    const auto c = DecodeUtf8(text, at);
    if (!c) {
      return Utf8Kind::Invalid;
    }
    multiByte = multiByte || c->length > 1;
    at += c->length;
  }
  return multiByte ? Utf8Kind::MultiByte : Utf8Kind::Ascii;
}

// The fast look through a whole text agrees with the decoder wherever the
// text is cut into its parts and wherever a fault stands: every length up
// to a few hundred bytes, with a bad sequence at every place.
TEST(Utf8, TheKindOfAWholeTextAgreesWithTheDecoder) {
  const std::vector<std::string> pieces = {"a",        "\u00FC",  "\u65E5", "\U0001F600",
                                           "abcdefgh", "\xc3",    "\x80",   "\xed\xa0\x80",
                                           "\xe0\x80", "\xf4\x90"};
  std::uint32_t seed = 1;
  const auto next = [&seed] {
    seed = seed * 1103515245U + 12345U;
    return seed >> 16U;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const unsigned count = next() % 120;
    const bool clean = round % 3 != 0;  // two texts in three hold only whole characters
    for (unsigned i = 0; i < count; ++i) {
      text += pieces.at(next() % (clean ? 5 : pieces.size()));
    }
    ASSERT_EQ(KindOfUtf8(text), SlowKind(text)) << "round " << round;
  }
  EXPECT_EQ(KindOfUtf8(""), Utf8Kind::Ascii);
  // In pieces: many empty ones, long ones, and a sequence cut by a piece's
  // end (each piece is taken as a line).
  const auto inPieces = [](std::vector<std::string> all) {
    std::size_t at = 0;
    return KindOfUtf8([all = std::move(all), at](std::string_view& piece) mutable {
      if (at == all.size()) {
        return false;
      }
      piece = all[at++];
      return true;
    });
  };
  EXPECT_EQ(inPieces(std::vector<std::string>(10000, "")), Utf8Kind::Ascii);
  EXPECT_EQ(inPieces({std::string(9000, 'a'), "", "x\u00FC", std::string(5000, 'b')}),
            Utf8Kind::MultiByte);
  EXPECT_EQ(inPieces({std::string(5000, 'a') + "\xc3", "\xbc"}), Utf8Kind::Invalid);
  EXPECT_EQ(inPieces({"\u65E5\u672C", std::string(20000, 'c') + "\xff"}), Utf8Kind::Invalid);
  EXPECT_EQ(KindOfUtf8(std::string(1000, 'a') + "\u00FC"), Utf8Kind::MultiByte);
  EXPECT_EQ(KindOfUtf8(std::string(1000, 'a') + "\xff"), Utf8Kind::Invalid);
  EXPECT_EQ(KindOfUtf8("\xff" + std::string(1000, 'a')), Utf8Kind::Invalid);
}

TEST(Utf8, ADeviceGetsTheCharactersTheScreenShows) {
  struct Case {
    std::string line;
    Charset charset;
    std::string printed;
    const char* why;
  };
  const std::vector<Case> cases = {
      {" !~ plain ASCII, longer than a word\t\f", Charset::Cp437,
       " !~ plain ASCII, longer than a word\t\f", "printable ASCII, tab and form feed pass"},
      {"12345678\x1b"
       "1234567\x7f"
       "abcdefgh\x1f"
       "x",
       Charset::Cp437,
       "12345678\u2190"
       "1234567\u2302"
       "abcdefgh\u25BC"
       "x",
       "controls and DEL as glyphs, at and inside eight-byte words"},
      {"\x01\r\n\x82\x9a\xe1\xb0\xff", Charset::Cp437,
       "\u263A\u266A\u25D9\u00E9\u00DC\u00DF\u2591\u00A0", "glyphs and letters of code page 437"},
      {"caf\xc3\xa9 \xc2\x85\xff\t\x1b\xe6\x97\xa5", Charset::Utf8,
       "caf\u00E9 \uFFFD\uFFFD\t\u2190\u65E5", "UTF-8: C1 and stray bytes as U+FFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrintableUtf8(c.line, c.charset), c.printed) << c.why;
    std::string appended = "> ";
    AppendPrintableUtf8(appended, c.line, c.charset);
    EXPECT_EQ(appended, "> " + c.printed) << c.why;
  }
  EXPECT_EQ(ShownName("a\tb\fc"), "a\u25CBb\u2640c");  // a name keeps no tab or form feed
}

TEST(Utf8, MessagesShowControlsAndStrayBytesAsHex) {
  EXPECT_EQ(EscapedForMessage("Müller.db"), "Müller.db");
  EXPECT_EQ(EscapedForMessage("a\tb\x7f"), "a\\x09b\\x7F");
  EXPECT_EQ(EscapedForMessage("\x1b[2J"), "\\x1B[2J");
  EXPECT_EQ(EscapedForMessage("c1\xc2\x9b"), "c1\\xC2\\x9B");
  EXPECT_EQ(EscapedForMessage("cut\xe2\x95"), "cut\\xE2\\x95");
}

}  // namespace
}  // namespace quire::text
