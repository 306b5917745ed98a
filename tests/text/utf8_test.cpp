// Strict UTF-8: what is a character and what is not, and names made safe for
// a message on a terminal.
#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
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

TEST(Utf8, MessagesShowControlsAndStrayBytesAsHex) {
  EXPECT_EQ(EscapedForMessage("Müller.db"), "Müller.db");
  EXPECT_EQ(EscapedForMessage("a\tb\x7f"), "a\\x09b\\x7F");
  EXPECT_EQ(EscapedForMessage("\x1b[2J"), "\\x1B[2J");
  EXPECT_EQ(EscapedForMessage("c1\xc2\x9b"), "c1\\xC2\\x9B");
  EXPECT_EQ(EscapedForMessage("cut\xe2\x95"), "cut\\xE2\\x95");
}

}  // namespace
}  // namespace quire::text
