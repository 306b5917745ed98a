// The meaning of the key sequences that terminals send: the tables of the
// CSI and SS3 forms of xterm, VT220, the Linux console, rxvt and the kitty
// keyboard protocol, turned into PC key presses. The key decoder's state
// machine finds where a sequence begins and ends; these functions say what a
// complete one stands for. Kept apart so that the byte-level machine and the
// tables can each be read on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "terminal/console_names.hpp"
#include "terminal/key_decoder.hpp"

namespace quire::terminal::sequences {

inline constexpr std::uint8_t Esc = 0x1B;
inline constexpr std::uint8_t Bel = 0x07;

// --- Byte classes ---------------------------------------------------------------

inline constexpr std::uint8_t ByteAt(std::string_view in, std::size_t i) {
  return static_cast<std::uint8_t>(in[i]);
}

inline constexpr bool IsControl(std::uint8_t b) {
  return b < 0x20 || b == 0x7F;
}
inline constexpr bool IsPrintable(std::uint8_t b) {
  return b >= 0x20 && b < 0x7F;
}
inline constexpr bool IsDigit(std::uint8_t b) {
  return b >= '0' && b <= '9';
}
// The parts of a control sequence: parameter bytes, intermediate bytes, final byte.
inline constexpr bool IsParameter(std::uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
inline constexpr bool IsIntermediate(std::uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
inline constexpr bool IsFinal(std::uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}

// --- Decoded inputs ---------------------------------------------------------------

DecodedInput KeyInput(KeyPress key);
DecodedInput Unmappable();
// A typed character; text outside code page 437 can only ring the bell.
DecodedInput TextInput(char32_t codePoint, std::uint8_t state);
// The key a C0 control byte (or DEL) stands for on its own.
KeyPress ControlKey(std::uint8_t b);
KeyPress WithState(KeyPress key, std::uint8_t state);

// What a complete CSI sequence means: a key, a reply the host asked for, or
// nothing at all (a reply nobody asked for, or a key the PC does not have).
std::optional<DecodedInput> CsiInput(std::string_view params, std::string_view intermediates,
                                     std::uint8_t finalByte, bool kitty);
// Keys of the SS3 form: cursor and application keypad keys, F1-F4, rxvt's
// Ctrl+arrows. A few terminals put a modifier parameter before the letter.
std::optional<DecodedInput> Ss3Input(std::string_view params, std::uint8_t finalByte, bool kitty);

}  // namespace quire::terminal::sequences
