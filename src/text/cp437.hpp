// Code page 437, the character set of the program's own texts and of the
// data files made on DOS, as Unicode: the picture glyphs for bytes 1 to 31
// and 127, box drawing, the accented letters. Such text goes to the screen
// through this table, and typed characters come back through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quire::text {

// The Unicode character shown for a code page 437 byte. Byte 0 shows as a blank.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The code page 437 byte for a typed Unicode character, if it has one.
// Control characters 0-31 and 127 map to themselves (they are keys, not glyphs).
std::optional<std::uint8_t> UnicodeToCp437(char32_t codePoint);

// Code page 437 text as UTF-8 (for names handed to the file system); bytes
// below 32 and 127 pass unchanged.
std::string Cp437ToUtf8(std::string_view text);
// UTF-8 text (names from the file system) as code page 437; what has no
// code page 437 form, or is not valid UTF-8, becomes "?".
std::string Utf8ToCp437(std::string_view text);

}  // namespace quire::text
