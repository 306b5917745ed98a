// One key press as the console sees it: the character it types (if any), the
// PC keyboard scan code of the key, and the modifier and lock state at the
// moment it went down. Every host (terminal, script) turns its input into
// these; the console sorts them into traps and ordinary keystrokes.
#pragma once

#include <cstdint>

namespace quire::console {

// Shift-state bits, as the trap definitions compare them.
namespace shift {
inline constexpr std::uint8_t Shift = 3;  // either Shift key sets both bits
inline constexpr std::uint8_t Ctrl = 4;
inline constexpr std::uint8_t Alt = 8;
inline constexpr std::uint8_t NumLock = 32;
inline constexpr std::uint8_t CapsLock = 64;
}  // namespace shift

// PC keyboard scan codes of the keys the console and its editor know by key.
namespace scan {
inline constexpr std::uint8_t None = 0;
inline constexpr std::uint8_t Esc = 1;
inline constexpr std::uint8_t Backspace = 14;
inline constexpr std::uint8_t Tab = 15;
inline constexpr std::uint8_t Enter = 28;
inline constexpr std::uint8_t F1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t F10 = 68;
inline constexpr std::uint8_t Home = 71;
inline constexpr std::uint8_t Up = 72;
inline constexpr std::uint8_t PgUp = 73;
inline constexpr std::uint8_t Left = 75;
inline constexpr std::uint8_t Right = 77;
inline constexpr std::uint8_t End = 79;
inline constexpr std::uint8_t Down = 80;
inline constexpr std::uint8_t PgDn = 81;
inline constexpr std::uint8_t Ins = 82;
inline constexpr std::uint8_t Del = 83;
inline constexpr std::uint8_t CtrlLeft = 115;
inline constexpr std::uint8_t CtrlRight = 116;
inline constexpr std::uint8_t CtrlEnd = 117;
inline constexpr std::uint8_t CtrlHome = 119;
}  // namespace scan

// Where a key sits on a PC keyboard, when the host can tell.
enum class KeyBlock : std::uint8_t {
  Unknown,   // the host cannot tell the keypad key from the separate one
  Keypad,    // the numeric keypad (its navigation keys with Num Lock off)
  Extended,  // the separate navigation block of the extended layout
};

struct KeyPress {
  // The character the key types, as Unicode (control characters as
  // themselves), or 0 for a key without a character (function, cursor and
  // page keys).
  char32_t character = 0;
  // The key's scan code; 0 for characters whose key does not matter.
  std::uint8_t scanCode = scan::None;
  // Modifier and lock bits (namespace shift). Lock bits stay 0 where the host
  // cannot tell the lock state.
  std::uint8_t shiftState = 0;
  KeyBlock block = KeyBlock::Unknown;

  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// Convenience constructors for hosts and tests.
constexpr KeyPress CharKey(char32_t c, std::uint8_t scanCode = scan::None,
                           std::uint8_t shiftState = 0) {
  return KeyPress{c, scanCode, shiftState, KeyBlock::Unknown};
}
constexpr KeyPress ScanKey(std::uint8_t scanCode, std::uint8_t shiftState = 0,
                           KeyBlock block = KeyBlock::Unknown) {
  return KeyPress{0, scanCode, shiftState, block};
}
constexpr KeyPress FunctionKey(int n, std::uint8_t shiftState = 0) {
  return ScanKey(static_cast<std::uint8_t>(scan::F1 + n - 1), shiftState);
}
constexpr KeyPress EscKey(std::uint8_t shiftState = 0) {
  return CharKey(27, scan::Esc, shiftState);
}

}  // namespace quire::console
