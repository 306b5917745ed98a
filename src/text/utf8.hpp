// UTF-8 as the file system and today's data files spell it: one character
// decoded at a time, strictly (no overlong forms, no surrogates, nothing past
// U+10FFFF), so that what is taken for UTF-8 is what every other program on
// the system takes for it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quire::text {

// How text handed to the console is spelled: the program's own texts and a
// code page 437 file's records are code page 437; a UTF-8 file's records
// are UTF-8.
enum class Charset : std::uint8_t { Cp437, Utf8 };

struct Utf8Character {
  char32_t code = 0;
  std::size_t length = 0;  // bytes, 1 to 4
};

// The character that starts at `at`; nothing when the bytes there are not a
// whole, valid UTF-8 sequence (or `at` is past the end).
std::optional<Utf8Character> DecodeUtf8(std::string_view text, std::size_t at);

// What a whole text is as UTF-8: not UTF-8 at all, ASCII throughout, or
// UTF-8 with at least one character of more than one byte. Fast on long
// texts: a loaded file is looked through whole.
enum class Utf8Kind : std::uint8_t { Invalid, Ascii, MultiByte };
Utf8Kind KindOfUtf8(std::string_view text);
// The same for a text given in pieces (the lines of a file), each taken as
// if a line feed followed it; `next` sets the next piece, or says there is
// none.
Utf8Kind KindOfUtf8(const std::function<bool(std::string_view&)>& next);

// The cells a character takes on a terminal: 0 for a combining mark (drawn
// over the character before it), 2 for a wide one, 1 for the rest, and 1
// for whatever the C library gives no width. Widths are those of the C
// library in its C.UTF-8 locale, whatever locale the user runs in, as
// today's terminals draw them.
int CharacterWidth(char32_t code);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// A line of a record as UTF-8 for a device that is not the screen (the
// printer), showing what the screen shows: the characters of its charset,
// and its control characters as the glyphs the screen draws for them, so
// that a data file can never send a device command. Tab and form feed, the
// two a printer is meant to act on, pass as they are; C1 controls and bytes
// that are not UTF-8 become U+FFFD.
std::string PrintableUtf8(std::string_view line, Charset charset);
// The same, appended to `out`.
void AppendPrintableUtf8(std::string& out, std::string_view line, Charset charset);

// A name from the file system as the screen shows it, in UTF-8: its
// control characters as their code page 437 glyphs (so that none of them
// acts: no form feed, no carriage return, no bell), C1 controls and bytes
// that are not UTF-8 as U+FFFD.
std::string ShownName(std::string_view name);

// A name for a message on a terminal: printable characters as they are;
// control characters (C0, DEL, C1) and bytes that are not valid UTF-8 as
// \xHH, so that a name can never move the cursor or change the terminal.
std::string EscapedForMessage(std::string_view name);

}  // namespace quire::text
