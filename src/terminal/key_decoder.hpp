// Terminal input bytes to key presses. A byte-level state machine, free of
// I/O: the terminal host feeds it what read() returned, with the time, and
// takes out key presses and the terminal's replies to its queries.
//
// It reads the xterm/VT220 forms (CSI with modifier parameters, SS3), the
// Linux console's ESC [[A..E, rxvt's $ ^ @ suffixes, the kitty keyboard
// protocol's CSI u forms with lock bits and keypad keys, UTF-8 text through
// the code page 437 table, and the key strings that terminfo gives for the
// TERM in use. A lone Esc is told from the start of a sequence by a short
// timeout, which only runs while a sequence is incomplete.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/console_names.hpp"

namespace quire::terminal {

// What the decoder makes of the input.
struct DecodedInput {
  enum class Kind : std::uint8_t {
    Key,              // a key press in `key`
    Unmappable,       // typed text with no code page 437 form: ring the bell
    KittyFlags,       // reply to CSI ? u: the kitty protocol is present; `value` = flags
    DeviceAttributes  // reply to the primary device attributes query (DA1)
  };
  Kind kind = Kind::Key;
  KeyPress key{};
  int value = 0;
};

class KeyDecoder {
 public:
  // How long an incomplete escape sequence may wait for its next byte before
  // what has arrived is taken as typed keys (a lone Esc, Alt+key).
  static constexpr std::chrono::milliseconds EscTimeout{25};

  KeyDecoder();

  // Key strings of the terminal in use (from terminfo: kf1, kpp, ...), each
  // with the key press it stands for. They are tried before the built-in forms.
  void AddKeyString(std::string sequence, KeyPress key);

  // Input bytes as they arrived, at time `now`.
  void Feed(std::span<const std::uint8_t> bytes, TimePoint now);
  // Resolves an incomplete sequence whose timeout has passed by `now`.
  void Expire(TimePoint now);
  // The time by which Expire() must be called, while a sequence is incomplete.
  [[nodiscard]] std::optional<TimePoint> deadline() const;

  // The next decoded input, in arrival order.
  std::optional<DecodedInput> Next();

  // Whether the kitty keyboard protocol is in force: then Caps Lock, Num Lock
  // and the keypad are known from the sequences themselves.
  void SetKittyMode(bool on);

  // Forgets every byte held back and every input not yet taken, as after the
  // terminal was lent to another program; key strings and the kitty mode stay.
  void Reset();

  // The most bytes held back for an incomplete sequence. Longer control
  // sequences are skipped without being kept; strings (OSC, DCS, ...) are
  // never kept at all.
  static constexpr std::size_t MaxPendingBytes = 64;
  // Bytes held back right now, waiting for the rest of a sequence.
  [[nodiscard]] std::size_t pendingBytes() const { return pending_.size(); }

 private:
  // Input being passed over without being kept: the tail of an over-long
  // control sequence, or a string up to its terminator.
  enum class Skip : std::uint8_t { None, Csi, String };
  struct Step;

  void Run(bool flush);
  [[nodiscard]] Step DecodeFront(std::string_view in, bool flush) const;
  [[nodiscard]] std::optional<Step> MatchKeyString(std::string_view in, bool flush) const;
  [[nodiscard]] Step DecodeEscape(std::string_view in, bool flush) const;
  [[nodiscard]] Step DecodeCsi(std::string_view in, bool flush) const;
  [[nodiscard]] Step DecodeSs3(std::string_view in, bool flush) const;
  std::size_t SkipPart(std::string_view in, bool flush);

  std::vector<std::pair<std::string, KeyPress>> keyStrings_;
  std::string pending_;  // undecoded bytes: at most one incomplete sequence after Run()
  std::deque<DecodedInput> decoded_;
  TimePoint lastByte_{};
  Skip skip_ = Skip::None;
  bool kitty_ = false;
};

}  // namespace quire::terminal
