// The key decoder's state machine. Bytes collect in a small pending buffer
// and are decoded from its front: a step either uses some bytes (yielding a
// key press, a terminal reply, or nothing for input that is dropped), or says
// the bytes so far are the start of something longer and decoding waits. A
// flush, made when the escape timeout has passed, never waits: whatever is
// incomplete then is turned into typed keys or dropped.
//
// Decisions depend only on the bytes, never on how they were split across
// reads, so a sequence arriving byte by byte decodes the same as one arriving
// whole. Only Expire() looks at the clock.
#include "terminal/key_decoder.hpp"

#include <algorithm>
#include <array>

#include "terminal/key_sequences.hpp"

namespace quire::terminal {

struct KeyDecoder::Step {
  std::size_t length = 0;              // bytes used; 0 means incomplete, wait for more
  std::optional<DecodedInput> output;  // nothing when the bytes are dropped
  Skip skip = Skip::None;              // what follows is to be passed over

  // Bytes used up without a result.
  static Step Drop(std::size_t length) { return {length, std::nullopt, Skip::None}; }
};

namespace {

using sequences::Bel;
using sequences::ByteAt;
using sequences::ControlKey;
using sequences::CsiInput;
using sequences::Esc;
using sequences::IsControl;
using sequences::IsDigit;
using sequences::IsFinal;
using sequences::IsIntermediate;
using sequences::IsParameter;
using sequences::IsPrintable;
using sequences::KeyInput;
using sequences::Ss3Input;
using sequences::TextInput;
using sequences::Unmappable;
using sequences::WithState;

// One UTF-8 character at the front of `in` (whose first byte is not ASCII).
struct Utf8 {
  std::size_t length = 0;             // 0: incomplete
  std::optional<char32_t> codePoint;  // nothing for a malformed sequence
};

Utf8 DecodeUtf8(std::string_view in) {
  const auto lead = ByteAt(in, 0);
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
    const auto b = ByteAt(in, i);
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

void KeyDecoder::AddKeyString(std::string sequence, KeyPress key) {
  // A string must start with a control byte, or it could not be told from
  // typing; a lone Esc is left to the timeout.
  if (sequence.empty() || sequence.size() > MaxPendingBytes || !IsControl(ByteAt(sequence, 0)) ||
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

void KeyDecoder::Feed(std::span<const std::uint8_t> bytes, TimePoint now) {
  if (bytes.empty()) {
    return;
  }
  pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  lastByte_ = now;
  Run(false);
}

void KeyDecoder::Expire(TimePoint now) {
  const auto due = deadline();
  if (!due || now < *due) {
    return;
  }
  Run(true);
  skip_ = Skip::None;
}

std::optional<TimePoint> KeyDecoder::deadline() const {
  if (pending_.empty() && skip_ == Skip::None) {
    return std::nullopt;
  }
  return lastByte_ + EscTimeout;
}

std::optional<DecodedInput> KeyDecoder::Next() {
  if (decoded_.empty()) {
    return std::nullopt;
  }
  DecodedInput input = decoded_.front();
  decoded_.pop_front();
  return input;
}

void KeyDecoder::SetKittyMode(bool on) {
  kitty_ = on;
}

void KeyDecoder::Reset() {
  pending_.clear();
  decoded_.clear();
  skip_ = Skip::None;
}

void KeyDecoder::Run(bool flush) {
  const std::string_view all = pending_;
  std::size_t pos = 0;
  while (pos < all.size()) {
    const std::string_view rest = all.substr(pos);
    if (skip_ != Skip::None) {
      pos += SkipPart(rest, flush);
      if (skip_ != Skip::None && pos < all.size()) {
        break;  // an Esc inside a string, waiting for its next byte
      }
      continue;
    }
    Step step = DecodeFront(rest, flush);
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
std::size_t KeyDecoder::SkipPart(std::string_view in, bool flush) {
  std::size_t i = 0;
  if (skip_ == Skip::Csi) {
    while (i < in.size() && (IsParameter(ByteAt(in, i)) || IsIntermediate(ByteAt(in, i)))) {
      ++i;
    }
    if (i < in.size()) {
      skip_ = Skip::None;
      if (IsFinal(ByteAt(in, i))) {
        ++i;
      }
    }
    return i;
  }
  // A string ends with BEL or ST (ESC \). Any other escape cuts it short and
  // starts a sequence of its own.
  for (; i < in.size(); ++i) {
    const auto b = ByteAt(in, i);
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
      return ByteAt(in, i + 1) == '\\' ? i + 2 : i;
    }
  }
  return i;
}

KeyDecoder::Step KeyDecoder::DecodeFront(std::string_view in, bool flush) const {
  const auto b = ByteAt(in, 0);
  if (!kitty_ && IsControl(b)) {
    if (auto step = MatchKeyString(in, flush)) {
      return *step;
    }
  }
  if (b == Esc) {
    return DecodeEscape(in, flush);
  }
  if (IsControl(b)) {
    return {1, KeyInput(ControlKey(b))};
  }
  if (b < 0x80) {
    return {1, KeyInput(CharKey(b))};
  }
  const Utf8 u = DecodeUtf8(in);
  if (u.length == 0) {
    return flush ? Step{in.size(), Unmappable()} : Step{};
  }
  return {u.length, u.codePoint ? TextInput(*u.codePoint, 0) : Unmappable()};
}

// The terminal's own key strings, longest match first. Bytes that could still
// grow into a longer string wait for more input. In the kitty protocol every
// key has a fixed form and the table is not consulted.
std::optional<KeyDecoder::Step> KeyDecoder::MatchKeyString(std::string_view in, bool flush) const {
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
    return Step{best->first.size(), KeyInput(best->second)};
  }
  return std::nullopt;
}

KeyDecoder::Step KeyDecoder::DecodeEscape(std::string_view in, bool flush) const {
  if (in.size() < 2) {
    return flush ? Step{1, KeyInput(EscKey())} : Step{};
  }
  const auto b = ByteAt(in, 1);
  const Step alt{2, KeyInput(CharKey(b, scan::None, shift::Alt))};
  switch (b) {
    case Esc:
      return {1, KeyInput(EscKey())};
    case '[':
      return DecodeCsi(in, flush);
    case 'O':
      return DecodeSs3(in, flush);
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
      return IsPrintable(ByteAt(in, 2)) ? Step{2, std::nullopt, Skip::String} : alt;
    default:
      break;
  }
  if (IsControl(b)) {
    return {2, KeyInput(WithState(ControlKey(b), shift::Alt))};
  }
  if (b < 0x80) {
    return alt;
  }
  const Utf8 u = DecodeUtf8(in.substr(1));
  if (u.length == 0) {
    return flush ? Step{in.size(), Unmappable()} : Step{};
  }
  return {1 + u.length, u.codePoint ? TextInput(*u.codePoint, shift::Alt) : Unmappable()};
}

KeyDecoder::Step KeyDecoder::DecodeCsi(std::string_view in, bool flush) const {
  const Step alt{2, KeyInput(CharKey('[', scan::None, shift::Alt))};
  if (in.size() < 3) {
    return flush ? alt : Step{};
  }
  if (ByteAt(in, 2) == '[') {  // the Linux console's F1-F5: ESC [ [ A .. E
    if (in.size() < 4) {
      return flush ? Step::Drop(in.size()) : Step{};
    }
    const auto c = ByteAt(in, 3);
    if (c >= 'A' && c <= 'E') {
      return {4, KeyInput(FunctionKey(c - 'A' + 1))};
    }
    return Step::Drop(IsFinal(c) ? 4 : 3);
  }
  std::size_t paramsEnd = 0;  // set at the first intermediate byte
  for (std::size_t i = 2;; ++i) {
    if (i == in.size()) {
      return flush ? Step::Drop(i) : Step{};
    }
    if (i == MaxPendingBytes) {
      return {i, std::nullopt, Skip::Csi};
    }
    const auto b = ByteAt(in, i);
    const std::string_view params = in.substr(2, (paramsEnd == 0 ? i : paramsEnd) - 2);
    // rxvt ends "ESC [ n" with $ for Shift, where '$' would otherwise be an
    // intermediate byte (as in the DECRPM reply, which always has a ';').
    if (b == '$' && paramsEnd == 0 && i > 2 &&
        std::all_of(params.begin(), params.end(),
                    [](char c) { return IsDigit(static_cast<std::uint8_t>(c)); })) {
      return {i + 1, CsiInput(params, {}, b, kitty_)};
    }
    if (IsParameter(b)) {
      if (paramsEnd != 0) {
        return {i, std::nullopt, Skip::Csi};  // malformed: pass over the rest
      }
      continue;
    }
    if (IsIntermediate(b)) {
      paramsEnd = paramsEnd == 0 ? i : paramsEnd;
      continue;
    }
    if (IsFinal(b)) {
      const std::size_t end = paramsEnd == 0 ? i : paramsEnd;
      return {i + 1, CsiInput(params, in.substr(end, i - end), b, kitty_)};
    }
    // Not a control sequence after all: Alt+[ if nothing came between,
    // otherwise a broken sequence to drop before decoding this byte afresh.
    return i == 2 ? alt : Step::Drop(i);
  }
}

KeyDecoder::Step KeyDecoder::DecodeSs3(std::string_view in, bool flush) const {
  const Step alt{2, KeyInput(CharKey('O', scan::None, shift::Alt))};
  for (std::size_t i = 2;; ++i) {
    if (i == in.size()) {
      return flush ? (i == 2 ? alt : Step::Drop(i)) : Step{};
    }
    if (i == MaxPendingBytes) {
      return {i, std::nullopt, Skip::Csi};
    }
    const auto b = ByteAt(in, i);
    if (IsParameter(b)) {
      continue;
    }
    if (IsFinal(b)) {
      return {i + 1, Ss3Input(in.substr(2, i - 2), b, kitty_)};
    }
    return i == 2 ? alt : Step::Drop(i);
  }
}

}  // namespace quire::terminal
