// The code page 437 table as a whole: every byte has a code point of its
// own and the typing direction finds the byte again, and a handful of glyphs
// are pinned to their code points, so that a slip in one entry of the table
// cannot pass unseen.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>

#include "text/cp437.hpp"

namespace quire::text {
namespace {

bool IsControlByte(int byte) {
  return byte < 32 || byte == 127;
}

TEST(Cp437Table, EveryByteHasItsOwnCodePointAndTypesBackToItself) {
  std::set<char32_t> seen;
  for (int byte = 1; byte <= 255; ++byte) {
    SCOPED_TRACE(byte);
    const char32_t point = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(seen.insert(point).second) << "code point shared with an earlier byte";
    if (IsControlByte(byte)) {
      // The picture glyph of a control byte is shown, never typed as that
      // byte; the control character itself is the key.
      EXPECT_GE(point, char32_t{128});
      EXPECT_EQ(UnicodeToCp437(point), std::nullopt);
      EXPECT_EQ(UnicodeToCp437(static_cast<char32_t>(byte)), byte);
    } else {
      EXPECT_EQ(UnicodeToCp437(point), byte);
    }
  }
  EXPECT_EQ(seen.size(), 255U);
  // Byte 0 shows as a blank, like byte 32.
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
}

TEST(Cp437Table, LiteralGlyphs) {
  struct Case {
    int byte;
    char32_t point;
  };
  for (const Case c : {Case{1, 0x263A}, Case{2, 0x263B}, Case{31, 0x25BC}, Case{127, 0x2302},
                       Case{0x82, 0x00E9}, Case{0x84, 0x00E4}, Case{0x8E, 0x00C4},
                       Case{0xB0, 0x2591}, Case{186, 0x2551}, Case{187, 0x2557}, Case{188, 0x255D},
                       Case{200, 0x255A}, Case{201, 0x2554}, Case{205, 0x2550}, Case{0xE1, 0x00DF},
                       Case{0xFF, 0x00A0}, Case{'A', U'A'}, Case{'~', U'~'}}) {
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(c.byte)), c.point) << c.byte;
  }
}

}  // namespace
}  // namespace quire::text
