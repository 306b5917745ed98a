// The key decoder's state machine. Bytes collect in a small pending buffer
// and are decoded from its front: a step either uses some bytes (yielding a
// key press, a terminal reply, or nothing for input that is dropped), or says
// the bytes so far are the start of something longer and decoding waits. A
// flush, made when the escape timeout has passed, never waits: whatever is
// incomplete then is turned into typed keys or dropped.
//
// Decisions depend only on the bytes, never on how they were split across
// reads, so a sequence arriving byte by byte decodes the same as one arriving
// whole. Only expire() looks at the clock.
#include "console/key_decoder.hpp"

#include <algorithm>
#include <array>

#include "console/cp437.hpp"

namespace quire::console {

struct KeyDecoder::Step {
  std::size_t length = 0;              // bytes used; 0 means incomplete, wait for more
  std::optional<DecodedInput> output;  // nothing when the bytes are dropped
  Skip skip = Skip::None;              // what follows is to be passed over

  // Bytes used up without a result.
  static Step drop(std::size_t length) { return {length, std::nullopt, Skip::None}; }
};

namespace {

constexpr std::uint8_t Esc = 0x1B;
constexpr std::uint8_t Bel = 0x07;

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

constexpr std::uint8_t byteAt(std::string_view in, std::size_t i) {
  return static_cast<std::uint8_t>(in[i]);
}

constexpr bool isControl(std::uint8_t b) {
  return b < 0x20 || b == 0x7F;
}
constexpr bool isPrintable(std::uint8_t b) {
  return b >= 0x20 && b < 0x7F;
}
constexpr bool isDigit(std::uint8_t b) {
  return b >= '0' && b <= '9';
}
// The parts of a control sequence: parameter bytes, intermediate bytes, final byte.
constexpr bool isParameter(std::uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
constexpr bool isIntermediate(std::uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
constexpr bool isFinal(std::uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}

DecodedInput keyInput(KeyPress key) {
  return DecodedInput{DecodedInput::Kind::Key, key, 0};
}
DecodedInput unmappable() {
  return DecodedInput{DecodedInput::Kind::Unmappable, {}, 0};
}

// A typed character; text outside code page 437 can only ring the bell.
DecodedInput textInput(char32_t codePoint, std::uint8_t state) {
  const auto c = unicodeToCp437(codePoint);
  if (!c || *c == 0) {
    return unmappable();
  }
  return keyInput(charKey(*c, scan::None, state));
}

// A key of the navigation block, or the keypad's. Ctrl with the horizontal
// keys has scan codes of its own on a PC; other combinations keep the base
// scan code and carry the modifiers in the shift state.
KeyPress navigationKey(std::uint8_t code, std::uint8_t state, KeyBlock block) {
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
  return scanKey(code, state, block);
}

KeyPress tabKey(std::uint8_t state) {
  // Shift+Tab types no character on a PC.
  return charKey((state & shift::Shift) != 0 ? 0 : 9, scan::Tab, state);
}

// The key a C0 control byte (or DEL) stands for on its own.
KeyPress controlKey(std::uint8_t b) {
  switch (b) {
    case 0:  // Ctrl+Space
      return charKey(' ', scan::None, shift::Ctrl);
    case 8:
    case 0x7F:
      return charKey(8, scan::Backspace);
    case 9:
      return charKey(9, scan::Tab);
    case 10:  // some terminals send LF for Enter
    case 13:
      return charKey(13, scan::Enter);
    case Esc:
      return escKey();
    default:
      return charKey(b, scan::None, shift::Ctrl);
  }
}

KeyPress withState(KeyPress key, std::uint8_t state) {
  key.shiftState |= state;
  return key;
}

std::optional<KeyPress> functionKeyNumbered(int n, std::uint8_t state) {
  if (n >= 1 && n <= 10) {
    return functionKey(n, state);
  }
  if (n == 11 || n == 12) {
    return scanKey(n == 11 ? ScanF11 : ScanF12, state);
  }
  return std::nullopt;
}

// The keys of the VT220 "CSI n ~" form, shared by xterm, rxvt, the Linux
// console and the kitty protocol's legacy forms.
std::optional<KeyPress> tildeKey(int n, std::uint8_t state, bool kitty) {
  const KeyBlock block = kitty ? KeyBlock::Extended : KeyBlock::Unknown;
  switch (n) {
    case 1:
    case 7:
      return navigationKey(scan::Home, state, block);
    case 2:
      return navigationKey(scan::Ins, state, block);
    case 3:
      return navigationKey(scan::Del, state, block);
    case 4:
    case 8:
      return navigationKey(scan::End, state, block);
    case 5:
      return navigationKey(scan::PgUp, state, block);
    case 6:
      return navigationKey(scan::PgDn, state, block);
    case KittyKpBegin:
      return navigationKey(ScanKeypadCentre, state, KeyBlock::Keypad);
    default:
      break;
  }
  if (n >= 11 && n <= 15) {
    return functionKeyNumbered(n - 10, state);
  }
  if (n >= 17 && n <= 21) {
    return functionKeyNumbered(n - 11, state);
  }
  if (n == 23 || n == 24) {
    return functionKeyNumbered(n - 12, state);
  }
  // The Linux console and rxvt send Shift+F3 to Shift+F10 as F13 to F20
  // (Shift+F1 and Shift+F2 are the F11 and F12 above, which cannot be told
  // apart). F1 to F10 count whatever Shift state, so these are those keys.
  switch (n) {
    case 25:
    case 26:
      return functionKeyNumbered(n - 22, static_cast<std::uint8_t>(state | shift::Shift));
    case 28:
    case 29:
      return functionKeyNumbered(n - 23, static_cast<std::uint8_t>(state | shift::Shift));
    case 31:
    case 32:
    case 33:
    case 34:
      return functionKeyNumbered(n - 24, static_cast<std::uint8_t>(state | shift::Shift));
    default:
      return std::nullopt;
  }
}

// The modifier parameter of xterm and kitty: 1 + a bit field. Super, hyper
// and meta have no PC counterpart and are left out.
std::uint8_t modifierState(int value) {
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
std::optional<DecodedInput> characterKey(int code, int shifted, std::uint8_t state) {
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
    return keyInput(charKey(static_cast<std::uint8_t>(c), scan::None, state));
  }
  return textInput(c, state);
}

// A key given by its kitty key number (CSI number u).
std::optional<DecodedInput> numberedKey(int code, int shifted, std::uint8_t state) {
  if (code <= 0) {
    return std::nullopt;  // missing, or 0 for text without a key
  }
  switch (code) {
    case 27:
      return keyInput(escKey(state));
    case 13:
      return keyInput(charKey(13, scan::Enter, state));
    case 9:
      return keyInput(tabKey(state));
    case 8:
    case 127:
      return keyInput(charKey(8, scan::Backspace, state));
    default:
      break;
  }
  if (code >= KittyKp0 && code <= KittyKp9) {
    return keyInput(KeyPress{static_cast<std::uint8_t>('0' + code - KittyKp0), scan::None, state,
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
      return keyInput(KeyPress{c == 0 ? std::uint8_t{13} : c, c == 0 ? scan::Enter : scan::None,
                               state, KeyBlock::Keypad});
    }
    return keyInput(navigationKey(Scans[index - Characters.size()], state, KeyBlock::Keypad));
  }
  if (code >= PrivateUseFirst && code <= PrivateUseLast) {
    return std::nullopt;  // F13 and up, media and modifier keys: not on a PC keyboard
  }
  if (code < 0x20) {
    return keyInput(withState(controlKey(static_cast<std::uint8_t>(code)), state));
  }
  return characterKey(code, shifted, state);
}

// The numeric parameters of a control sequence: fields split by ';', each
// with sub-fields split by ':'. Only the first few are kept, as no key form
// uses more; values saturate rather than overflow.
class Parameters {
 public:
  static constexpr int Absent = -1;

  // Nothing when the bytes are not a plain parameter list.
  static std::optional<Parameters> parse(std::string_view bytes) {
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
      } else if (isDigit(b)) {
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

  [[nodiscard]] int get(std::size_t field, std::size_t sub, int fallback) const {
    if (field >= Fields || sub >= Subfields) {
      return fallback;
    }
    const int v = values_.at(field).at(sub);
    return v == Absent ? fallback : v;
  }
  [[nodiscard]] std::size_t count() const { return count_; }

 private:
  static constexpr std::size_t Fields = 3;
  static constexpr std::size_t Subfields = 2;
  using Field = std::array<int, Subfields>;
  std::array<Field, Fields> values_ = {Field{Absent, Absent}, Field{Absent, Absent},
                                       Field{Absent, Absent}};
  std::size_t count_ = 0;
};

// Keys of the "CSI 1 ; modifiers letter" and "SS3 letter" forms.
std::optional<KeyPress> letterKey(std::uint8_t finalByte, std::uint8_t state, bool kitty) {
  const KeyBlock block = kitty ? KeyBlock::Extended : KeyBlock::Unknown;
  switch (finalByte) {
    case 'A':
      return navigationKey(scan::Up, state, block);
    case 'B':
      return navigationKey(scan::Down, state, block);
    case 'C':
      return navigationKey(scan::Right, state, block);
    case 'D':
      return navigationKey(scan::Left, state, block);
    case 'H':
      return navigationKey(scan::Home, state, block);
    case 'F':
      return navigationKey(scan::End, state, block);
    case 'E':  // keypad 5 with Num Lock off (KP_BEGIN)
    case 'G':  // the same on the Linux console
      return navigationKey(ScanKeypadCentre, state, kitty ? KeyBlock::Keypad : KeyBlock::Unknown);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return functionKey(finalByte - 'P' + 1, state);
    case 'Z':  // back tab
      return tabKey(state | shift::Shift);
    default:
      return std::nullopt;
  }
}

// What a complete CSI sequence means: a key, a reply the host asked for, or
// nothing at all (a reply nobody asked for, or a key the PC does not have).
std::optional<DecodedInput> csiInput(std::string_view params, std::string_view intermediates,
                                     std::uint8_t finalByte, bool kitty) {
  if (!params.empty() && byteAt(params, 0) >= '<') {  // private marker < = > ?
    const auto marker = byteAt(params, 0);
    const auto p = Parameters::parse(params.substr(1));
    if (marker != '?' || !intermediates.empty() || !p) {
      return std::nullopt;  // DA2, DECRPM and the rest
    }
    if (finalByte == 'u') {
      return DecodedInput{DecodedInput::Kind::KittyFlags, {}, p->get(0, 0, 0)};
    }
    if (finalByte == 'c') {
      return DecodedInput{DecodedInput::Kind::DeviceAttributes, {}, p->get(0, 0, 0)};
    }
    return std::nullopt;
  }
  if (!intermediates.empty()) {
    return std::nullopt;
  }
  const auto p = Parameters::parse(params);
  if (!p) {
    return std::nullopt;
  }
  const int first = p->get(0, 0, Parameters::Absent);
  if (finalByte == '$' || finalByte == '^' || finalByte == '@') {  // rxvt: ESC [ n $ and friends
    const std::uint8_t state = finalByte == '$'   ? shift::Shift
                               : finalByte == '^' ? shift::Ctrl
                                                  : shift::Ctrl | shift::Shift;
    const auto key = tildeKey(first, state, kitty);
    return key ? std::optional{keyInput(*key)} : std::nullopt;
  }
  const int event = p->get(1, 1, 1);
  if (event == 3) {
    return std::nullopt;  // a key release
  }
  const std::uint8_t state = modifierState(p->get(1, 0, 1));
  if (finalByte == 'u') {
    return numberedKey(first, p->get(0, 1, Parameters::Absent), state);
  }
  if (finalByte == '~') {
    if (first == 27 && p->count() >= 3) {  // xterm's modifyOtherKeys: CSI 27 ; mods ; code ~
      return numberedKey(p->get(2, 0, Parameters::Absent), Parameters::Absent, state);
    }
    const auto key = tildeKey(first, state, kitty);
    return key ? std::optional{keyInput(*key)} : std::nullopt;
  }
  if (finalByte >= 'a' && finalByte <= 'd') {  // rxvt: Shift+arrow, never with parameters
    if (p->count() != 0) {
      return std::nullopt;
    }
    constexpr std::array<std::uint8_t, 4> Arrows = {scan::Up, scan::Down, scan::Right, scan::Left};
    return keyInput(navigationKey(Arrows.at(finalByte - 'a'), shift::Shift, KeyBlock::Unknown));
  }
  // The letter forms carry 1 as their first parameter, if any. Anything else
  // is not a key: "CSI 1 ; 5 R" is Ctrl+F3, "CSI 12 ; 40 R" a stray
  // cursor position report.
  if (first != Parameters::Absent && first != 1) {
    return std::nullopt;
  }
  const auto key = letterKey(finalByte, state, kitty);
  return key ? std::optional{keyInput(*key)} : std::nullopt;
}

// Keys of the SS3 form: cursor and application keypad keys, F1-F4, rxvt's
// Ctrl+arrows. A few terminals put a modifier parameter before the letter.
std::optional<DecodedInput> ss3Input(std::string_view params, std::uint8_t finalByte, bool kitty) {
  const auto p = Parameters::parse(params);
  if (!p) {
    return std::nullopt;
  }
  const std::uint8_t state = modifierState(p->count() >= 2 ? p->get(1, 0, 1) : p->get(0, 0, 1));
  if (finalByte >= 'a' && finalByte <= 'd') {
    constexpr std::array<std::uint8_t, 4> Arrows = {scan::Up, scan::Down, scan::Right, scan::Left};
    return keyInput(
        navigationKey(Arrows.at(finalByte - 'a'), state | shift::Ctrl, KeyBlock::Unknown));
  }
  if (finalByte == 'M') {
    return keyInput(KeyPress{13, scan::Enter, state, KeyBlock::Keypad});
  }
  if (finalByte >= 'j' && finalByte <= 'y') {  // the keypad in application mode
    constexpr std::string_view Keypad = "*+,-./0123456789";
    return keyInput(KeyPress{static_cast<std::uint8_t>(Keypad.at(finalByte - 'j')), scan::None,
                             state, KeyBlock::Keypad});
  }
  if (finalByte == 'X') {
    return keyInput(KeyPress{'=', scan::None, state, KeyBlock::Keypad});
  }
  const auto key = letterKey(finalByte, state, kitty);
  return key ? std::optional{keyInput(*key)} : std::nullopt;
}

// One UTF-8 character at the front of `in` (whose first byte is not ASCII).
struct Utf8 {
  std::size_t length = 0;             // 0: incomplete
  std::optional<char32_t> codePoint;  // nothing for a malformed sequence
};

Utf8 decodeUtf8(std::string_view in) {
  const auto lead = byteAt(in, 0);
  std::size_t need = 0;
  char32_t cp = 0;
  std::uint8_t low = 0x80;   // the range of the second byte, which rules out
  std::uint8_t high = 0xBF;  // overlong forms, surrogates and values past U+10FFFF
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0FU;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07U;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return {1, std::nullopt};
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (i >= in.size()) {
      return {};
    }
    const auto b = byteAt(in, i);
    if (b < low || b > high) {
      return {i, std::nullopt};
    }
    low = 0x80;
    high = 0xBF;
    cp = (cp << 6U) | (b & 0x3FU);
  }
  return {need + 1, cp};
}

}  // namespace

KeyDecoder::KeyDecoder() = default;

void KeyDecoder::addKeyString(std::string sequence, KeyPress key) {
  // A string must start with a control byte, or it could not be told from
  // typing; a lone Esc is left to the timeout.
  if (sequence.empty() || sequence.size() > MaxPendingBytes || !isControl(byteAt(sequence, 0)) ||
      sequence == "\x1b") {
    return;
  }
  const auto it = std::find_if(keyStrings_.begin(), keyStrings_.end(),
                               [&](const auto& entry) { return entry.first == sequence; });
  if (it != keyStrings_.end()) {
    it->second = key;
  } else {
    keyStrings_.emplace_back(std::move(sequence), key);
  }
}

void KeyDecoder::feed(std::span<const std::uint8_t> bytes, TimePoint now) {
  if (bytes.empty()) {
    return;
  }
  pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  lastByte_ = now;
  run(false);
}

void KeyDecoder::expire(TimePoint now) {
  const auto due = deadline();
  if (!due || now < *due) {
    return;
  }
  run(true);
  skip_ = Skip::None;
}

std::optional<TimePoint> KeyDecoder::deadline() const {
  if (pending_.empty() && skip_ == Skip::None) {
    return std::nullopt;
  }
  return lastByte_ + EscTimeout;
}

std::optional<DecodedInput> KeyDecoder::next() {
  if (decoded_.empty()) {
    return std::nullopt;
  }
  DecodedInput input = decoded_.front();
  decoded_.pop_front();
  return input;
}

void KeyDecoder::setKittyMode(bool on) {
  kitty_ = on;
}

void KeyDecoder::run(bool flush) {
  const std::string_view all = pending_;
  std::size_t pos = 0;
  while (pos < all.size()) {
    const std::string_view rest = all.substr(pos);
    if (skip_ != Skip::None) {
      pos += skipPart(rest, flush);
      if (skip_ != Skip::None && pos < all.size()) {
        break;  // an Esc inside a string, waiting for its next byte
      }
      continue;
    }
    Step step = decodeFront(rest, flush);
    if (step.length == 0) {
      break;
    }
    pos += step.length;
    if (step.output) {
      decoded_.push_back(*step.output);
    }
    skip_ = step.skip;
  }
  pending_.erase(0, pos);
}

// Passes over input of a sequence that is dropped without being kept.
// Returns how many bytes it used; clears skip_ where the sequence ends.
std::size_t KeyDecoder::skipPart(std::string_view in, bool flush) {
  std::size_t i = 0;
  if (skip_ == Skip::Csi) {
    while (i < in.size() && (isParameter(byteAt(in, i)) || isIntermediate(byteAt(in, i)))) {
      ++i;
    }
    if (i < in.size()) {
      skip_ = Skip::None;
      if (isFinal(byteAt(in, i))) {
        ++i;
      }
    }
    return i;
  }
  // A string ends with BEL or ST (ESC \). Any other escape cuts it short and
  // starts a sequence of its own.
  for (; i < in.size(); ++i) {
    const auto b = byteAt(in, i);
    if (b == Bel) {
      skip_ = Skip::None;
      return i + 1;
    }
    if (b == Esc) {
      if (i + 1 == in.size()) {
        if (flush) {  // most likely an ST split in two: drop it
          skip_ = Skip::None;
          return i + 1;
        }
        return i;
      }
      skip_ = Skip::None;
      return byteAt(in, i + 1) == '\\' ? i + 2 : i;
    }
  }
  return i;
}

KeyDecoder::Step KeyDecoder::decodeFront(std::string_view in, bool flush) const {
  const auto b = byteAt(in, 0);
  if (!kitty_ && isControl(b)) {
    if (auto step = matchKeyString(in, flush)) {
      return *step;
    }
  }
  if (b == Esc) {
    return decodeEscape(in, flush);
  }
  if (isControl(b)) {
    return {1, keyInput(controlKey(b))};
  }
  if (b < 0x80) {
    return {1, keyInput(charKey(b))};
  }
  const Utf8 u = decodeUtf8(in);
  if (u.length == 0) {
    return flush ? Step{in.size(), unmappable()} : Step{};
  }
  return {u.length, u.codePoint ? textInput(*u.codePoint, 0) : unmappable()};
}

// The terminal's own key strings, longest match first. Bytes that could still
// grow into a longer string wait for more input. In the kitty protocol every
// key has a fixed form and the table is not consulted.
std::optional<KeyDecoder::Step> KeyDecoder::matchKeyString(std::string_view in, bool flush) const {
  const std::pair<std::string, KeyPress>* best = nullptr;
  bool longer = false;
  for (const auto& entry : keyStrings_) {
    const std::string_view sequence = entry.first;
    if (sequence.size() <= in.size()) {
      if (in.starts_with(sequence) && (best == nullptr || sequence.size() > best->first.size())) {
        best = &entry;
      }
    } else if (sequence.starts_with(in)) {
      longer = true;
    }
  }
  if (longer && !flush) {
    return Step{};
  }
  if (best != nullptr) {
    return Step{best->first.size(), keyInput(best->second)};
  }
  return std::nullopt;
}

KeyDecoder::Step KeyDecoder::decodeEscape(std::string_view in, bool flush) const {
  if (in.size() < 2) {
    return flush ? Step{1, keyInput(escKey())} : Step{};
  }
  const auto b = byteAt(in, 1);
  const Step alt{2, keyInput(charKey(b, scan::None, shift::Alt))};
  switch (b) {
    case Esc:
      return {1, keyInput(escKey())};
    case '[':
      return decodeCsi(in, flush);
    case 'O':
      return decodeSs3(in, flush);
    case ']':  // OSC
    case 'P':  // DCS
    case 'X':  // SOS
    case '^':  // PM
    case '_':  // APC
      // A string begins with printable text; anything else after the
      // introducer means it was typed with Alt.
      if (in.size() < 3) {
        return flush ? alt : Step{};
      }
      return isPrintable(byteAt(in, 2)) ? Step{2, std::nullopt, Skip::String} : alt;
    default:
      break;
  }
  if (isControl(b)) {
    return {2, keyInput(withState(controlKey(b), shift::Alt))};
  }
  if (b < 0x80) {
    return alt;
  }
  const Utf8 u = decodeUtf8(in.substr(1));
  if (u.length == 0) {
    return flush ? Step{in.size(), unmappable()} : Step{};
  }
  return {1 + u.length, u.codePoint ? textInput(*u.codePoint, shift::Alt) : unmappable()};
}

KeyDecoder::Step KeyDecoder::decodeCsi(std::string_view in, bool flush) const {
  const Step alt{2, keyInput(charKey('[', scan::None, shift::Alt))};
  if (in.size() < 3) {
    return flush ? alt : Step{};
  }
  if (byteAt(in, 2) == '[') {  // the Linux console's F1-F5: ESC [ [ A .. E
    if (in.size() < 4) {
      return flush ? Step::drop(in.size()) : Step{};
    }
    const auto c = byteAt(in, 3);
    if (c >= 'A' && c <= 'E') {
      return {4, keyInput(functionKey(c - 'A' + 1))};
    }
    return Step::drop(isFinal(c) ? 4 : 3);
  }
  std::size_t paramsEnd = 0;  // set at the first intermediate byte
  for (std::size_t i = 2;; ++i) {
    if (i == in.size()) {
      return flush ? Step::drop(i) : Step{};
    }
    if (i == MaxPendingBytes) {
      return {i, std::nullopt, Skip::Csi};
    }
    const auto b = byteAt(in, i);
    const std::string_view params = in.substr(2, (paramsEnd == 0 ? i : paramsEnd) - 2);
    // rxvt ends "ESC [ n" with $ for Shift, where '$' would otherwise be an
    // intermediate byte (as in the DECRPM reply, which always has a ';').
    if (b == '$' && paramsEnd == 0 && i > 2 &&
        std::all_of(params.begin(), params.end(),
                    [](char c) { return isDigit(static_cast<std::uint8_t>(c)); })) {
      return {i + 1, csiInput(params, {}, b, kitty_)};
    }
    if (isParameter(b)) {
      if (paramsEnd != 0) {
        return {i, std::nullopt, Skip::Csi};  // malformed: pass over the rest
      }
      continue;
    }
    if (isIntermediate(b)) {
      paramsEnd = paramsEnd == 0 ? i : paramsEnd;
      continue;
    }
    if (isFinal(b)) {
      const std::size_t end = paramsEnd == 0 ? i : paramsEnd;
      return {i + 1, csiInput(params, in.substr(end, i - end), b, kitty_)};
    }
    // Not a control sequence after all: Alt+[ if nothing came between,
    // otherwise a broken sequence to drop before decoding this byte afresh.
    return i == 2 ? alt : Step::drop(i);
  }
}

KeyDecoder::Step KeyDecoder::decodeSs3(std::string_view in, bool flush) const {
  const Step alt{2, keyInput(charKey('O', scan::None, shift::Alt))};
  for (std::size_t i = 2;; ++i) {
    if (i == in.size()) {
      return flush ? (i == 2 ? alt : Step::drop(i)) : Step{};
    }
    if (i == MaxPendingBytes) {
      return {i, std::nullopt, Skip::Csi};
    }
    const auto b = byteAt(in, i);
    if (isParameter(b)) {
      continue;
    }
    if (isFinal(b)) {
      return {i + 1, ss3Input(in.substr(2, i - 2), b, kitty_)};
    }
    return i == 2 ? alt : Step::drop(i);
  }
}

}  // namespace quire::console
