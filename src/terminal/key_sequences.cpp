// The tables of the key sequences: which key each CSI, SS3 and kitty form
// stands for, with the modifier parameters turned into the PC shift state.
#include "terminal/key_sequences.hpp"

#include <algorithm>
#include <array>

namespace quire::terminal::sequences {
namespace {

// Scan codes the console has no name for but a PC keyboard reports.
constexpr std::uint8_t ScanKeypadCentre = 76;  // keypad 5 with Num Lock off
constexpr std::uint8_t ScanF11 = 133;
constexpr std::uint8_t ScanF12 = 134;

// Function keys and keypad keys of the kitty protocol (private use area).
constexpr int KittyKp0 = 57399;
constexpr int KittyKp9 = 57408;
constexpr int KittyKpDecimal = 57409;
constexpr int KittyKpBegin = 57427;
constexpr int PrivateUseFirst = 57344;
constexpr int PrivateUseLast = 63743;

// A key of the navigation block, or the keypad's. Ctrl with the horizontal
// keys has scan codes of its own on a PC; other combinations keep the base
// scan code and carry the modifiers in the shift state.
KeyPress NavigationKey(std::uint8_t code, std::uint8_t state, KeyBlock block) {
  if ((state & shift::Ctrl) != 0) {
    switch (code) {
      case scan::Left:
        code = scan::CtrlLeft;
        break;
      case scan::Right:
        code = scan::CtrlRight;
        break;
      case scan::End:
        code = scan::CtrlEnd;
        break;
      case scan::Home:
        code = scan::CtrlHome;
        break;
      default:
        break;
    }
  }
  return ScanKey(code, state, block);
}

KeyPress TabKey(std::uint8_t state) {
  // Shift+Tab types no character on a PC.
  return CharKey((state & shift::Shift) != 0 ? 0 : 9, scan::Tab, state);
}

std::optional<KeyPress> FunctionKeyNumbered(int n, std::uint8_t state) {
  if (n >= 1 && n <= 10) {
    return FunctionKey(n, state);
  }
  if (n == 11 || n == 12) {
    return ScanKey(n == 11 ? ScanF11 : ScanF12, state);
  }
  return std::nullopt;
}

// The keys of the VT220 "CSI n ~" form, shared by xterm, rxvt, the Linux
// console and the kitty protocol's legacy forms.
std::optional<KeyPress> TildeKey(int n, std::uint8_t state, bool kitty) {
  const KeyBlock block = kitty ? KeyBlock::Extended : KeyBlock::Unknown;
  switch (n) {
    case 1:
    case 7:
      return NavigationKey(scan::Home, state, block);
    case 2:
      return NavigationKey(scan::Ins, state, block);
    case 3:
      return NavigationKey(scan::Del, state, block);
    case 4:
    case 8:
      return NavigationKey(scan::End, state, block);
    case 5:
      return NavigationKey(scan::PgUp, state, block);
    case 6:
      return NavigationKey(scan::PgDn, state, block);
    case KittyKpBegin:
      return NavigationKey(ScanKeypadCentre, state, KeyBlock::Keypad);
    default:
      break;
  }
  if (n >= 11 && n <= 15) {
    return FunctionKeyNumbered(n - 10, state);
  }
  if (n >= 17 && n <= 21) {
    return FunctionKeyNumbered(n - 11, state);
  }
  if (n == 23 || n == 24) {
    return FunctionKeyNumbered(n - 12, state);
  }
  // The Linux console and rxvt send Shift+F3 to Shift+F10 as F13 to F20
  // (Shift+F1 and Shift+F2 are the F11 and F12 above, which cannot be told
  // apart). F1 to F10 count whatever Shift state, so these are those keys.
  switch (n) {
    case 25:
    case 26:
      return FunctionKeyNumbered(n - 22, static_cast<std::uint8_t>(state | shift::Shift));
    case 28:
    case 29:
      return FunctionKeyNumbered(n - 23, static_cast<std::uint8_t>(state | shift::Shift));
    case 31:
    case 32:
    case 33:
    case 34:
      return FunctionKeyNumbered(n - 24, static_cast<std::uint8_t>(state | shift::Shift));
    default:
      return std::nullopt;
  }
}

// The modifier parameter of xterm and kitty: 1 + a bit field. Super, hyper
// and meta have no PC counterpart and are left out.
std::uint8_t ModifierState(int value) {
  if (value < 1) {
    return 0;
  }
  const int bits = value - 1;
  std::uint8_t state = 0;
  if ((bits & 1) != 0) {
    state |= shift::Shift;
  }
  if ((bits & 2) != 0) {
    state |= shift::Alt;
  }
  if ((bits & 4) != 0) {
    state |= shift::Ctrl;
  }
  if ((bits & 64) != 0) {
    state |= shift::CapsLock;
  }
  if ((bits & 128) != 0) {
    state |= shift::NumLock;
  }
  return state;
}

// A character key reported by number (kitty CSI u, xterm's modifyOtherKeys):
// the number is the unshifted key, so Shift and Caps Lock are applied here,
// then Ctrl turns letters and [ \ ] ^ _ into their control bytes.
std::optional<DecodedInput> CharacterKey(int code, int shifted, std::uint8_t state) {
  if (code <= 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return std::nullopt;
  }
  auto c = static_cast<char32_t>(code);
  if ((state & shift::Shift) != 0) {
    if (shifted > 0 && shifted <= 0x10FFFF && (shifted < 0xD800 || shifted > 0xDFFF)) {
      c = static_cast<char32_t>(shifted);
    } else if (c >= 'a' && c <= 'z') {
      c = c - 'a' + 'A';
    }
  }
  if ((state & shift::CapsLock) != 0) {
    if (c >= 'a' && c <= 'z') {
      c = c - 'a' + 'A';
    } else if (c >= 'A' && c <= 'Z') {
      c = c - 'A' + 'a';
    }
  }
  if ((state & shift::Ctrl) != 0 && ((c >= 'A' && c <= '_') || (c >= 'a' && c <= 'z'))) {
    c &= 0x1F;
  }
  if (c < 0x20 || c == 0x7F) {
    return KeyInput(CharKey(static_cast<std::uint8_t>(c), scan::None, state));
  }
  return TextInput(c, state);
}

// A key given by its kitty key number (CSI number u).
std::optional<DecodedInput> NumberedKey(int code, int shifted, std::uint8_t state) {
  if (code <= 0) {
    return std::nullopt;  // missing, or 0 for text without a key
  }
  switch (code) {
    case 27:
      return KeyInput(EscKey(state));
    case 13:
      return KeyInput(CharKey(13, scan::Enter, state));
    case 9:
      return KeyInput(TabKey(state));
    case 8:
    case 127:
      return KeyInput(CharKey(8, scan::Backspace, state));
    default:
      break;
  }
  if (code >= KittyKp0 && code <= KittyKp9) {
    return KeyInput(KeyPress{static_cast<std::uint8_t>('0' + code - KittyKp0), scan::None, state,
                             KeyBlock::Keypad});
  }
  if (code >= KittyKpDecimal && code <= KittyKpBegin) {
    // KP_DECIMAL .. KP_BEGIN, in the protocol's order; 0 marks KP_ENTER.
    constexpr std::array<char, 8> Characters = {'.', '/', '*', '-', '+', 0, '=', ','};
    constexpr std::array<std::uint8_t, 11> Scans = {
        scan::Left, scan::Right, scan::Up,  scan::Down, scan::PgUp,      scan::PgDn,
        scan::Home, scan::End,   scan::Ins, scan::Del,  ScanKeypadCentre};
    const auto index = static_cast<std::size_t>(code - KittyKpDecimal);
    if (index < Characters.size()) {
      const auto c = static_cast<std::uint8_t>(Characters[index]);
      return KeyInput(KeyPress{c == 0 ? std::uint8_t{13} : c, c == 0 ? scan::Enter : scan::None,
                               state, KeyBlock::Keypad});
    }
    return KeyInput(NavigationKey(Scans[index - Characters.size()], state, KeyBlock::Keypad));
  }
  if (code >= PrivateUseFirst && code <= PrivateUseLast) {
    return std::nullopt;  // F13 and up, media and modifier keys: not on a PC keyboard
  }
  if (code < 0x20) {
    return KeyInput(WithState(ControlKey(static_cast<std::uint8_t>(code)), state));
  }
  return CharacterKey(code, shifted, state);
}

// The numeric parameters of a control sequence: fields split by ';', each
// with sub-fields split by ':'. Only the first few are kept, as no key form
// uses more; values saturate rather than overflow.
class Parameters {
 public:
  static constexpr int Absent = -1;

  // Nothing when the bytes are not a plain parameter list.
  static std::optional<Parameters> Parse(std::string_view bytes) {
    constexpr int Cap = 10'000'000;
    Parameters p;
    std::size_t field = 0;
    std::size_t sub = 0;
    for (const char ch : bytes) {
      const auto b = static_cast<std::uint8_t>(ch);
      if (b == ';') {
        ++field;
        sub = 0;
      } else if (b == ':') {
        ++sub;
      } else if (IsDigit(b)) {
        if (field < Fields && sub < Subfields) {
          int& v = p.values_.at(field).at(sub);
          v = std::min(std::max(v, 0) * 10 + (b - '0'), Cap);
        }
      } else {
        return std::nullopt;
      }
    }
    p.count_ = bytes.empty() ? 0 : field + 1;
    return p;
  }

  [[nodiscard]] int Get(std::size_t field, std::size_t sub, int fallback) const {
    if (field >= Fields || sub >= Subfields) {
      return fallback;
    }
    const int v = values_.at(field).at(sub);
    return v == Absent ? fallback : v;
  }
  [[nodiscard]] std::size_t Count() const { return count_; }

 private:
  static constexpr std::size_t Fields = 3;
  static constexpr std::size_t Subfields = 2;
  using Field = std::array<int, Subfields>;
  std::array<Field, Fields> values_ = {Field{Absent, Absent}, Field{Absent, Absent},
                                       Field{Absent, Absent}};
  std::size_t count_ = 0;
};

// Keys of the "CSI 1 ; modifiers letter" and "SS3 letter" forms.
std::optional<KeyPress> LetterKey(std::uint8_t finalByte, std::uint8_t state, bool kitty) {
  const KeyBlock block = kitty ? KeyBlock::Extended : KeyBlock::Unknown;
  switch (finalByte) {
    case 'A':
      return NavigationKey(scan::Up, state, block);
    case 'B':
      return NavigationKey(scan::Down, state, block);
    case 'C':
      return NavigationKey(scan::Right, state, block);
    case 'D':
      return NavigationKey(scan::Left, state, block);
    case 'H':
      return NavigationKey(scan::Home, state, block);
    case 'F':
      return NavigationKey(scan::End, state, block);
    case 'E':  // keypad 5 with Num Lock off (KP_BEGIN)
    case 'G':  // the same on the Linux console
      return NavigationKey(ScanKeypadCentre, state, kitty ? KeyBlock::Keypad : KeyBlock::Unknown);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(finalByte - 'P' + 1, state);
    case 'Z':  // back tab
      return TabKey(state | shift::Shift);
    default:
      return std::nullopt;
  }
}

}  // namespace

DecodedInput KeyInput(KeyPress key) {
  return DecodedInput{DecodedInput::Kind::Key, key, 0};
}
DecodedInput Unmappable() {
  return DecodedInput{DecodedInput::Kind::Unmappable, {}, 0};
}

// A typed character, as Unicode: the console decides what an answer can
// hold (a code page 437 file refuses what that cannot spell). C1 controls
// are never typed text.
DecodedInput TextInput(char32_t codePoint, std::uint8_t state) {
  if (codePoint == 0 || (codePoint >= 0x80 && codePoint < 0xA0)) {
    return Unmappable();
  }
  return KeyInput(CharKey(codePoint, scan::None, state));
}

// The key a C0 control byte (or DEL) stands for on its own.
KeyPress ControlKey(std::uint8_t b) {
  switch (b) {
    case 0:  // Ctrl+Space
      return CharKey(' ', scan::None, shift::Ctrl);
    case 8:
    case 0x7F:
      return CharKey(8, scan::Backspace);
    case 9:
      return CharKey(9, scan::Tab);
    case 10:  // some terminals send LF for Enter
    case 13:
      return CharKey(13, scan::Enter);
    case Esc:
      return EscKey();
    default:
      return CharKey(b, scan::None, shift::Ctrl);
  }
}

KeyPress WithState(KeyPress key, std::uint8_t state) {
  key.shiftState |= state;
  return key;
}

// What a complete CSI sequence means: a key, a reply the host asked for, or
// nothing at all (a reply nobody asked for, or a key the PC does not have).
std::optional<DecodedInput> CsiInput(std::string_view params, std::string_view intermediates,
                                     std::uint8_t finalByte, bool kitty) {
  if (!params.empty() && ByteAt(params, 0) >= '<') {  // private marker < = > ?
    const auto marker = ByteAt(params, 0);
    const auto p = Parameters::Parse(params.substr(1));
    if (marker != '?' || !intermediates.empty() || !p) {
      return std::nullopt;  // DA2, DECRPM and the rest
    }
    if (finalByte == 'u') {
      return DecodedInput{DecodedInput::Kind::KittyFlags, {}, p->Get(0, 0, 0)};
    }
    if (finalByte == 'c') {
      return DecodedInput{DecodedInput::Kind::DeviceAttributes, {}, p->Get(0, 0, 0)};
    }
    return std::nullopt;
  }
  if (!intermediates.empty()) {
    return std::nullopt;
  }
  const auto p = Parameters::Parse(params);
  if (!p) {
    return std::nullopt;
  }
  const int first = p->Get(0, 0, Parameters::Absent);
  if (finalByte == '$' || finalByte == '^' || finalByte == '@') {  // rxvt: ESC [ n $ and friends
    const std::uint8_t state = finalByte == '$'   ? shift::Shift
                               : finalByte == '^' ? shift::Ctrl
                                                  : shift::Ctrl | shift::Shift;
    const auto key = TildeKey(first, state, kitty);
    return key ? std::optional{KeyInput(*key)} : std::nullopt;
  }
  const int event = p->Get(1, 1, 1);
  if (event == 3) {
    return std::nullopt;  // a key release
  }
  const std::uint8_t state = ModifierState(p->Get(1, 0, 1));
  if (finalByte == 'u') {
    return NumberedKey(first, p->Get(0, 1, Parameters::Absent), state);
  }
  if (finalByte == '~') {
    if (first == 27 && p->Count() >= 3) {  // xterm's modifyOtherKeys: CSI 27 ; mods ; code ~
      return NumberedKey(p->Get(2, 0, Parameters::Absent), Parameters::Absent, state);
    }
    const auto key = TildeKey(first, state, kitty);
    return key ? std::optional{KeyInput(*key)} : std::nullopt;
  }
  if (finalByte >= 'a' && finalByte <= 'd') {  // rxvt: Shift+arrow, never with parameters
    if (p->Count() != 0) {
      return std::nullopt;
    }
    constexpr std::array<std::uint8_t, 4> Arrows = {scan::Up, scan::Down, scan::Right, scan::Left};
    return KeyInput(NavigationKey(Arrows.at(finalByte - 'a'), shift::Shift, KeyBlock::Unknown));
  }
  // The letter forms carry 1 as their first parameter, if any. Anything else
  // is not a key: "CSI 1 ; 5 R" is Ctrl+F3, "CSI 12 ; 40 R" a stray
  // cursor position report.
  if (first != Parameters::Absent && first != 1) {
    return std::nullopt;
  }
  const auto key = LetterKey(finalByte, state, kitty);
  return key ? std::optional{KeyInput(*key)} : std::nullopt;
}

// Keys of the SS3 form: cursor and application keypad keys, F1-F4, rxvt's
// Ctrl+arrows. A few terminals put a modifier parameter before the letter.
std::optional<DecodedInput> Ss3Input(std::string_view params, std::uint8_t finalByte, bool kitty) {
  const auto p = Parameters::Parse(params);
  if (!p) {
    return std::nullopt;
  }
  const std::uint8_t state = ModifierState(p->Count() >= 2 ? p->Get(1, 0, 1) : p->Get(0, 0, 1));
  if (finalByte >= 'a' && finalByte <= 'd') {
    constexpr std::array<std::uint8_t, 4> Arrows = {scan::Up, scan::Down, scan::Right, scan::Left};
    return KeyInput(
        NavigationKey(Arrows.at(finalByte - 'a'), state | shift::Ctrl, KeyBlock::Unknown));
  }
  if (finalByte == 'M') {
    return KeyInput(KeyPress{13, scan::Enter, state, KeyBlock::Keypad});
  }
  if (finalByte >= 'j' && finalByte <= 'y') {  // the keypad in application mode
    constexpr std::string_view Keypad = "*+,-./0123456789";
    return KeyInput(KeyPress{static_cast<std::uint8_t>(Keypad.at(finalByte - 'j')), scan::None,
                             state, KeyBlock::Keypad});
  }
  if (finalByte == 'X') {
    return KeyInput(KeyPress{'=', scan::None, state, KeyBlock::Keypad});
  }
  const auto key = LetterKey(finalByte, state, kitty);
  return key ? std::optional{KeyInput(*key)} : std::nullopt;
}

}  // namespace quire::terminal::sequences
