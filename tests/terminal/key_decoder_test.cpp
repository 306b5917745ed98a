// The key decoder against the byte strings real terminals send: xterm and
// VT220 forms with modifiers, SS3, the Linux console, rxvt, the kitty keyboard
// protocol, terminfo key strings, and terminal replies mixed into typing.
// Every complete input is checked twice, fed whole and fed byte by byte, and
// must decode the same and leave nothing waiting. Time is synthetic: the
// decoder only sees the time points it is handed.
#include "terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quire::terminal {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Kind = DecodedInput::Kind;

constexpr TimePoint T0{std::chrono::hours{1}};

constexpr std::uint8_t ScanF11 = 133;
constexpr std::uint8_t ScanF12 = 134;
constexpr std::uint8_t ScanKeypadCentre = 76;

// Wraps KeyDecoder::Feed, which takes unsigned bytes: the chars of `bytes` are reinterpreted in
// place as std::uint8_t through a span over the same memory. Every test passes the time point
// explicitly, so no clock is read.
void Feed(KeyDecoder& decoder, std::string_view bytes, TimePoint now) {
  decoder.Feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), now);
}

// Calls Next until it returns nothing and keeps each result in order. This collects everything
// decoded so far, so a second drain returns only what was decoded after the first one.
std::vector<DecodedInput> drain(KeyDecoder& decoder) {
  std::vector<DecodedInput> all;
  while (auto input = decoder.Next()) {
    all.push_back(*input);
  }
  return all;
}

// A decoded key carries no value. The value field is used only by terminal replies (see reply
// below).
DecodedInput key(KeyPress k) {
  return DecodedInput{Kind::Key, k, 0};
}
// For replies the key is left default and `value` carries the number the reply reports. For
// example, the 62 in a device-attributes answer or the 1 in a kitty flags answer.
DecodedInput reply(Kind kind, int value) {
  return DecodedInput{kind, {}, value};
}
const DecodedInput Unmappable{Kind::Unmappable, {}, 0};

// Takes the press by value and returns the changed copy, so the caller's KeyPress is not altered.
KeyPress inBlock(KeyPress k, KeyBlock block) {
  k.block = block;
  return k;
}

// Turns a decoded input into text so that a failing EXPECT_EQ on two vectors of strings prints
// every entry readably. Characters, scan codes and shift states print as numbers.
std::string describe(const DecodedInput& input) {
  switch (input.kind) {
    case Kind::Key: {
      // Indexed by the block's numeric value, so the first entry, empty, stands for the plain
      // block and adds nothing to the text. at() throws for any value of 3 or more.
      static constexpr std::array<std::string_view, 3> Blocks = {"", " keypad", " extended"};
      const KeyPress& k = input.key;
      return "key{char " + std::to_string(k.character) + " scan " + std::to_string(k.scanCode) +
             " shift " + std::to_string(k.shiftState) +
             std::string(Blocks.at(static_cast<std::size_t>(k.block))) + "}";
    }
    case Kind::Unmappable:
      return "unmappable";
    case Kind::KittyFlags:
      return "kitty flags " + std::to_string(input.value);
    case Kind::DeviceAttributes:
      return "device attributes " + std::to_string(input.value);
  }
  // Reached only for a kind that the switch above does not name.
  return "?";
}

std::vector<std::string> describeAll(const std::vector<DecodedInput>& inputs) {
  std::vector<std::string> out;
  out.reserve(inputs.size());
  for (const auto& input : inputs) {
    out.push_back(describe(input));
  }
  return out;
}

// Makes an input printable for SCOPED_TRACE. Bytes 0x20 to 0x7E stay as they are; any other byte
// becomes \x followed by two lowercase hex digits. For example, ESC (0x1b) has high nibble 1 and
// low nibble 11, so it prints as \x1b.
std::string visible(std::string_view bytes) {
  constexpr std::string_view Hex = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b >= 0x20 && b < 0x7F) {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(Hex[b >> 4U]);
      out.push_back(Hex[b & 15U]);
    }
  }
  return out;
}

// One decoder input together with everything it must produce, in order.
struct Case {
  std::string input;
  std::vector<DecodedInput> expected;
};

// Each input decodes at once, whole or split into single bytes arriving
// within the timeout, and leaves nothing pending.
void expectDecodes(const std::vector<Case>& cases, bool kitty = false) {
  for (const Case& c : cases) {
    SCOPED_TRACE(visible(c.input));
    // First pass: the whole input in one Feed at T0. Afterwards no deadline may be set and no byte
    // may be held, so nothing may still be waiting for a timeout.
    KeyDecoder whole;
    whole.SetKittyMode(kitty);
    Feed(whole, c.input, T0);
    EXPECT_EQ(describeAll(drain(whole)), describeAll(c.expected));
    EXPECT_FALSE(whole.deadline());
    EXPECT_EQ(whole.pendingBytes(), 0U);

    // Second pass: one byte per Feed, each 1ms after the last. The deadline tests below show that
    // gaps of 10ms or more still keep a sequence open, so 1ms never reaches the timeout. Expire is
    // never called here, which means any case that depended on the timeout would leave a deadline
    // and fail.
    KeyDecoder split;
    split.SetKittyMode(kitty);
    TimePoint now = T0;
    for (const char byte : c.input) {
      // The view points at the loop variable itself, a single byte that is valid for this call
      // only.
      Feed(split, std::string_view(&byte, 1), now);
      now += 1ms;
    }
    EXPECT_EQ(describeAll(drain(split)), describeAll(c.expected)) << "fed byte by byte";
    EXPECT_FALSE(split.deadline());
  }
}

TEST(KeyDecoderTest, TextAndControlBytes) {
  // Adjacent literals such as "a\xc3\xbc" "b" are split because a hex escape swallows every hex
  // digit that follows it. The \0 entry needs the s suffix: built from a plain const char*, the
  // std::string would stop at the NUL and be empty.
  expectDecodes({
      {"a", {key(CharKey('a'))}},
      {"Z~ ", {key(CharKey('Z')), key(CharKey('~')), key(CharKey(' '))}},
      {"\r", {key(CharKey(13, scan::Enter))}},
      {"\n", {key(CharKey(13, scan::Enter))}},
      {"\t", {key(CharKey(9, scan::Tab))}},
      {"\x7f", {key(CharKey(8, scan::Backspace))}},
      {"\b", {key(CharKey(8, scan::Backspace))}},
      {"\x03", {key(CharKey(3, scan::None, shift::Ctrl))}},
      {"\x01\x1a", {key(CharKey(1, 0, shift::Ctrl)), key(CharKey(26, 0, shift::Ctrl))}},
      {"\x1c", {key(CharKey(28, 0, shift::Ctrl))}},
      {"\0"s, {key(CharKey(' ', 0, shift::Ctrl))}},
      // UTF-8 text as its characters: the console decides what an answer
      // may hold.
      {"\xc3\xa9", {key(CharKey(U'\u00E9'))}},      // é
      {"\xe2\x96\x91", {key(CharKey(U'\u2591'))}},  // ░
      {"a\xc3\xbc"
       "b",
       {key(CharKey('a')), key(CharKey(U'\u00FC')), key(CharKey('b'))}},  // ü
      {"\xe2\x82\xac", {key(CharKey(U'\u20AC'))}},          // €, not in code page 437
      {"\xe2\x98\xba", {key(CharKey(U'\u263A'))}},          // ☺ is a glyph, not Ctrl+A
      {"\xf0\x9f\x98\x80", {key(CharKey(U'\U0001F600'))}},  // an emoji
      // A C1 control is no text; nor is what is not UTF-8 at all.
      {"\xc2\x9b", {Unmappable}},
      {"\xff", {Unmappable}},
      {"\xc0\xafx", {Unmappable, Unmappable, key(CharKey('x'))}},  // overlong '/'
      {"\xc3(", {Unmappable, key(CharKey('('))}},                  // truncated, then ASCII
  });
}

TEST(KeyDecoderTest, AltPrefixedKeys) {
  // "\x1b" "a" is split for the same reason, since \x1ba would be read as one escape. ESC followed
  // by a byte that cannot continue a sequence gives that byte with Alt. This is also why "\x1b[\r"
  // yields Alt+[ and then a plain Enter.
  expectDecodes({
      {"\x1b"
       "a",
       {key(CharKey('a', 0, shift::Alt))}},
      {"\x1b"
       "A",
       {key(CharKey('A', 0, shift::Alt))}},
      {"\x1b\r", {key(CharKey(13, scan::Enter, shift::Alt))}},
      {"\x1b\x7f", {key(CharKey(8, scan::Backspace, shift::Alt))}},
      {"\x1b\x03", {key(CharKey(3, 0, shift::Ctrl | shift::Alt))}},
      {"\x1b\xc3\xa9", {key(CharKey(U'\u00E9', 0, shift::Alt))}},
      {"\x1b\xe2\x82\xac", {key(CharKey(U'\u20AC', 0, shift::Alt))}},
      // Esc Esc is Esc, and the second one starts over.
      {"\x1b\x1b[A", {key(EscKey()), key(ScanKey(scan::Up))}},
      // Not a sequence after all: Alt+[ or Alt+O, then the byte itself.
      {"\x1b[\r", {key(CharKey('[', 0, shift::Alt)), key(CharKey(13, scan::Enter))}},
      {"\x1bO\t", {key(CharKey('O', 0, shift::Alt)), key(CharKey(9, scan::Tab))}},
      {"\x1b]\r", {key(CharKey(']', 0, shift::Alt)), key(CharKey(13, scan::Enter))}},
  });
}

TEST(KeyDecoderTest, XtermForms) {
  // The xterm modifier parameter is 1 plus Shift 1, Alt 2, Ctrl 4 and Meta 8. So 1;6 gives 6-1=5,
  // which is Shift plus Ctrl. 1;9 is Meta alone and decodes with no shift state.
  const std::uint8_t ctrlShift = shift::Ctrl | shift::Shift;
  expectDecodes({
      {"\x1b[A\x1b[B\x1b[C\x1b[D",
       {key(ScanKey(scan::Up)), key(ScanKey(scan::Down)), key(ScanKey(scan::Right)),
        key(ScanKey(scan::Left))}},
      {"\x1b[H\x1b[F", {key(ScanKey(scan::Home)), key(ScanKey(scan::End))}},
      {"\x1b[1;2A", {key(ScanKey(scan::Up, shift::Shift))}},
      {"\x1b[1;3B", {key(ScanKey(scan::Down, shift::Alt))}},
      {"\x1b[1;5A", {key(ScanKey(scan::Up, shift::Ctrl))}},
      {"\x1b[1;9A", {key(ScanKey(scan::Up))}},  // meta has no PC counterpart
      // Ctrl with the horizontal keys has scan codes of its own.
      {"\x1b[1;5D", {key(ScanKey(scan::CtrlLeft, shift::Ctrl))}},
      {"\x1b[1;5C", {key(ScanKey(scan::CtrlRight, shift::Ctrl))}},
      {"\x1b[1;5H", {key(ScanKey(scan::CtrlHome, shift::Ctrl))}},
      {"\x1b[1;5F", {key(ScanKey(scan::CtrlEnd, shift::Ctrl))}},
      {"\x1b[1;6D", {key(ScanKey(scan::CtrlLeft, ctrlShift))}},
      {"\x1b[1;4C", {key(ScanKey(scan::Right, shift::Shift | shift::Alt))}},
      // SS3 (application cursor mode), F1-F4, the application keypad
      {"\x1bOA\x1bOH\x1bOF",
       {key(ScanKey(scan::Up)), key(ScanKey(scan::Home)), key(ScanKey(scan::End))}},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS",
       {key(FunctionKey(1)), key(FunctionKey(2)), key(FunctionKey(3)), key(FunctionKey(4))}},
      {"\x1bO2P", {key(FunctionKey(1, shift::Shift))}},
      {"\x1bOM", {key(KeyPress{13, scan::Enter, 0, KeyBlock::Keypad})}},
      {"\x1bOq\x1bOk",
       {key(KeyPress{'1', 0, 0, KeyBlock::Keypad}), key(KeyPress{'+', 0, 0, KeyBlock::Keypad})}},
      // F1-F4 with modifiers; CSI 1;5R is Ctrl+F3, not a cursor report.
      {"\x1b[1;5P", {key(FunctionKey(1, shift::Ctrl))}},
      {"\x1b[1;5R", {key(FunctionKey(3, shift::Ctrl))}},
      {"\x1b[1;2S", {key(FunctionKey(4, shift::Shift))}},
      // CSI n ~
      {"\x1b[1~\x1b[2~\x1b[3~\x1b[4~",
       {key(ScanKey(scan::Home)), key(ScanKey(scan::Ins)), key(ScanKey(scan::Del)),
        key(ScanKey(scan::End))}},
      {"\x1b[5~\x1b[6~\x1b[7~\x1b[8~",
       {key(ScanKey(scan::PgUp)), key(ScanKey(scan::PgDn)), key(ScanKey(scan::Home)),
        key(ScanKey(scan::End))}},
      {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~",
       {key(FunctionKey(1)), key(FunctionKey(5)), key(FunctionKey(6)), key(FunctionKey(10))}},
      {"\x1b[23~\x1b[24~", {key(ScanKey(ScanF11)), key(ScanKey(ScanF12))}},
      {"\x1b[15;2~", {key(FunctionKey(5, shift::Shift))}},
      {"\x1b[24;5~", {key(ScanKey(ScanF12, shift::Ctrl))}},
      {"\x1b[3;5~", {key(ScanKey(scan::Del, shift::Ctrl))}},
      {"\x1b[5;3~", {key(ScanKey(scan::PgUp, shift::Alt))}},
      {"\x1b[4;5~", {key(ScanKey(scan::CtrlEnd, shift::Ctrl))}},
      {"\x1b[Z", {key(ScanKey(scan::Tab, shift::Shift))}},
      // modifyOtherKeys, and CSI u sent even without the kitty protocol
      {"\x1b[27;5;97~", {key(CharKey(1, 0, shift::Ctrl))}},
      {"\x1b[99;6u", {key(CharKey(3, 0, ctrlShift))}},
      // Well-formed but no key: dropped without a trace.
      {"\x1b[200~x\x1b[201~", {key(CharKey('x'))}},
      {"\x1b[12;40R\x1b[I\x1b[O\x1b[2J", {}},
  });
}

TEST(KeyDecoderTest, LinuxConsoleForms) {
  // These legacy forms overlap others: CSI 25~ here is Shift+F3. KeyStringsComeFirst below remaps
  // the same bytes.
  expectDecodes({
      {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {key(FunctionKey(1)), key(FunctionKey(2)), key(FunctionKey(3)), key(FunctionKey(4)),
        key(FunctionKey(5))}},
      {"\x1b[G", {key(ScanKey(ScanKeypadCentre))}},
      // Shift+F3 .. Shift+F10 arrive as F13 .. F20.
      {"\x1b[25~\x1b[29~\x1b[34~",
       {key(FunctionKey(3, shift::Shift)), key(FunctionKey(6, shift::Shift)),
        key(FunctionKey(10, shift::Shift))}},
  });
}

TEST(KeyDecoderTest, RxvtForms) {
  const std::uint8_t ctrlShift = shift::Ctrl | shift::Shift;
  expectDecodes({
      {"\x1b[5^", {key(ScanKey(scan::PgUp, shift::Ctrl))}},
      {"\x1b[6$", {key(ScanKey(scan::PgDn, shift::Shift))}},
      {"\x1b[3$", {key(ScanKey(scan::Del, shift::Shift))}},
      {"\x1b[2@", {key(ScanKey(scan::Ins, ctrlShift))}},
      {"\x1b[7@", {key(ScanKey(scan::CtrlHome, ctrlShift))}},
      {"\x1b[8^", {key(ScanKey(scan::CtrlEnd, shift::Ctrl))}},
      {"\x1b[11^", {key(FunctionKey(1, shift::Ctrl))}},
      {"\x1b[24$", {key(ScanKey(ScanF12, shift::Shift))}},
      {"\x1b[a\x1b[b\x1b[c\x1b[d",
       {key(ScanKey(scan::Up, shift::Shift)), key(ScanKey(scan::Down, shift::Shift)),
        key(ScanKey(scan::Right, shift::Shift)), key(ScanKey(scan::Left, shift::Shift))}},
      {"\x1bOa\x1bOb",
       {key(ScanKey(scan::Up, shift::Ctrl)), key(ScanKey(scan::Down, shift::Ctrl))}},
      {"\x1bOc\x1bOd",
       {key(ScanKey(scan::CtrlRight, shift::Ctrl)), key(ScanKey(scan::CtrlLeft, shift::Ctrl))}},
  });
}

TEST(KeyDecoderTest, KittyProtocol) {
  // Wraps a press in the keypad or separate navigation block, as the kitty protocol tells those
  // keys apart.
  const auto keypad = [](KeyPress k) { return key(inBlock(k, KeyBlock::Keypad)); };
  const auto extended = [](KeyPress k) { return key(inBlock(k, KeyBlock::Extended)); };
  // Kitty modifiers add Caps Lock 64 and Num Lock 128 to the xterm bits. So 69 = 1+4+64 is Ctrl
  // with Caps Lock, 131 = 1+2+128 is Alt with Num Lock, and 129 is Num Lock alone. For 97;68,
  // Shift and Caps Lock together leave 'a' lower case, while 97;67 with Caps Lock alone gives 'A'.
  const std::uint8_t numLock = shift::NumLock;
  expectDecodes(
      {
          {"\x1b[27u", {key(EscKey())}},
          {"\x1b[27;2u", {key(EscKey(shift::Shift))}},
          {"\x1b[99;5u", {key(CharKey(3, 0, shift::Ctrl))}},
          {"\x1b[99;69u", {key(CharKey(3, 0, shift::Ctrl | shift::CapsLock))}},
          {"\x1b[97;6u", {key(CharKey(1, 0, shift::Ctrl | shift::Shift))}},
          {"\x1b[97;3u", {key(CharKey('a', 0, shift::Alt))}},
          {"\x1b[97;4u", {key(CharKey('A', 0, shift::Alt | shift::Shift))}},
          {"\x1b[97;67u", {key(CharKey('A', 0, shift::Alt | shift::CapsLock))}},
          {"\x1b[97;68u", {key(CharKey('a', 0, shift::Alt | shift::Shift | shift::CapsLock))}},
          {"\x1b[97;131u", {key(CharKey('a', 0, shift::Alt | shift::NumLock))}},
          {"\x1b[51:35;4u", {key(CharKey('#', 0, shift::Alt | shift::Shift))}},  // shifted key
          {"\x1b[97;3;97u", {key(CharKey('a', 0, shift::Alt))}},                 // text field
          {"\x1b[233;3u", {key(CharKey(U'\u00E9', 0, shift::Alt))}},
          {"\x1b[8364;3u", {key(CharKey(U'\u20AC', 0, shift::Alt))}},
          {"\x1b[155;3u", {Unmappable}},
          {"\x1b[13u\x1b[13;5u",
           {key(CharKey(13, scan::Enter)), key(CharKey(13, scan::Enter, shift::Ctrl))}},
          {"\x1b[9;2u", {key(ScanKey(scan::Tab, shift::Shift))}},
          {"\x1b[127u\x1b[127;3u",
           {key(CharKey(8, scan::Backspace)), key(CharKey(8, scan::Backspace, shift::Alt))}},
          // The keypad: Num Lock off gives the navigation keys' own numbers.
          {"\x1b[57421u", {keypad(ScanKey(scan::PgUp))}},
          {"\x1b[57408;129u", {keypad(CharKey('9', 0, numLock))}},
          {"\x1b[57399;129u\x1b[57409;129u",
           {keypad(CharKey('0', 0, numLock)), keypad(CharKey('.', 0, numLock))}},
          {"\x1b[57410u\x1b[57411u\x1b[57412u\x1b[57413u\x1b[57415u\x1b[57416u",
           {keypad(CharKey('/')), keypad(CharKey('*')), keypad(CharKey('-')), keypad(CharKey('+')),
            keypad(CharKey('=')), keypad(CharKey(','))}},
          {"\x1b[57414u", {keypad(CharKey(13, scan::Enter))}},
          {"\x1b[57417;5u", {keypad(ScanKey(scan::CtrlLeft, shift::Ctrl))}},
          {"\x1b[57419u\x1b[57422u\x1b[57424u\x1b[57425u\x1b[57426u",
           {keypad(ScanKey(scan::Up)), keypad(ScanKey(scan::PgDn)), keypad(ScanKey(scan::End)),
            keypad(ScanKey(scan::Ins)), keypad(ScanKey(scan::Del))}},
          {"\x1b[E\x1b[57427~",
           {keypad(ScanKey(ScanKeypadCentre)), keypad(ScanKey(ScanKeypadCentre))}},
          // The separate navigation block, in the legacy forms.
          {"\x1b[5~\x1b[A", {extended(ScanKey(scan::PgUp)), extended(ScanKey(scan::Up))}},
          {"\x1b[1;5D", {extended(ScanKey(scan::CtrlLeft, shift::Ctrl))}},
          {"\x1b[3;129~", {extended(ScanKey(scan::Del, numLock))}},
          {"\x1b[13~\x1b[1;2P\x1b[24;5~",
           {key(FunctionKey(3)), key(FunctionKey(1, shift::Shift)),
            key(ScanKey(ScanF12, shift::Ctrl))}},
          // Repeats count, releases do not.
          {"\x1b[99;5:2u\x1b[99;5:3u\x1b[5;1:3~", {key(CharKey(3, 0, shift::Ctrl))}},
          // F13 and up, media keys and modifier keys do not exist here.
          {"\x1b[57376u\x1b[57428u\x1b[57441;2u", {}},
      },
      true);
}

TEST(KeyDecoderTest, TerminalRepliesNeverBecomeKeys) {
  const auto a = key(CharKey('a'));
  const auto b = key(CharKey('b'));
  // In every case the reply sits between typed text, so the test shows the text on both sides
  // survives intact. Replies with no kind of their own vanish between a and b.
  const std::vector<Case> cases = {
      {"a\x1b[?1ub", {a, reply(Kind::KittyFlags, 1), b}},
      {"\x1b[?0u", {reply(Kind::KittyFlags, 0)}},
      {"a\x1b[?62;22cb", {a, reply(Kind::DeviceAttributes, 62), b}},
      {"a\x1b[>1;4000;0cb", {a, b}},           // DA2
      {"a\x1b[?2026;2$yb\x1b[4;1$y", {a, b}},  // DECRPM, DEC and ANSI
      {"a\x1b]11;rgb:0000/0000/0000\x07"
       "b",
       {a, b}},                                        // OSC ended by BEL
      {"a\x1b]10;rgb:ffff/ffff/ffff\x1b\\b", {a, b}},  // OSC ended by ST
      {"a\x1bP1$r0m\x1b\\b", {a, b}},                  // DCS
      {"a\x1b_Gi=1;OK\x1b\\b", {a, b}},                // APC
      {"a\x1b^note\x1b\\\x1bXsos\x1b\\b", {a, b}},     // PM, SOS
      // A string cut short by a new sequence loses only itself.
      {"\x1b]11;rgb:00\x1bOP", {key(FunctionKey(1))}},
  };
  // Run without and then with the kitty protocol, because under kitty mode CSI ? 1 u must still
  // read as a reply.
  expectDecodes(cases);
  expectDecodes(cases, true);
}

TEST(KeyDecoderTest, LoneEscResolvesOnlyAtTheDeadline) {
  KeyDecoder decoder;
  Feed(decoder, "\x1b", T0);
  EXPECT_TRUE(drain(decoder).empty());
  // A lone ESC can be a key or the start of a sequence, so it waits exactly one EscTimeout from
  // its arrival.
  ASSERT_EQ(decoder.deadline(), T0 + KeyDecoder::EscTimeout);
  // One millisecond early, nothing resolves. At the deadline itself the Esc key appears, so
  // reaching the deadline exactly is enough.
  decoder.Expire(T0 + KeyDecoder::EscTimeout - 1ms);
  EXPECT_TRUE(drain(decoder).empty());
  decoder.Expire(T0 + KeyDecoder::EscTimeout);
  EXPECT_EQ(describeAll(drain(decoder)), describeAll({key(EscKey())}));
  EXPECT_FALSE(decoder.deadline());
}

TEST(KeyDecoderTest, DeadlineFollowsTheLastByte) {
  KeyDecoder decoder;
  Feed(decoder, "\x1b", T0);
  // A later byte that continues the sequence moves the deadline to its own time plus EscTimeout,
  // here T0+20ms+EscTimeout.
  Feed(decoder, "[", T0 + 20ms);
  EXPECT_EQ(decoder.deadline(), T0 + 20ms + KeyDecoder::EscTimeout);
  // Expiring at T0+30ms is before the moved deadline, so the half sequence keeps waiting and later
  // bytes still complete it.
  decoder.Expire(T0 + 30ms);
  EXPECT_TRUE(drain(decoder).empty());
  Feed(decoder, "1;5", T0 + 40ms);
  Feed(decoder, "D", T0 + 60ms);
  EXPECT_EQ(describeAll(drain(decoder)), describeAll({key(ScanKey(scan::CtrlLeft, shift::Ctrl))}));
  EXPECT_FALSE(decoder.deadline());
}

// What is left of an incomplete sequence once nothing more has come.
TEST(KeyDecoderTest, TimeoutTurnsIncompleteInputIntoKeys) {
  // Leftovers that could be a key become one (ESC, or Alt plus the introducer). A parameter list
  // or string cut off unfinished is dropped. A broken UTF-8 lead, even after ESC, becomes a single
  // Unmappable.
  const std::vector<Case> cases = {
      {"\x1b", {key(EscKey())}},
      {"\x1b\x1b", {key(EscKey()), key(EscKey())}},
      {"\x1b[", {key(CharKey('[', 0, shift::Alt))}},
      {"\x1bO", {key(CharKey('O', 0, shift::Alt))}},
      {"\x1bP", {key(CharKey('P', 0, shift::Alt))}},
      {"\x1b]", {key(CharKey(']', 0, shift::Alt))}},
      {"\x1b[1;5", {}},           // a truncated sequence is dropped
      {"\x1b]11;rgb:0\x1b", {}},  // and so is a truncated string
      {"\xc3", {Unmappable}},
      {"\x1b\xe2\x82", {Unmappable}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(visible(c.input));
    KeyDecoder decoder;
    Feed(decoder, c.input, T0);
    std::vector<DecodedInput> got = drain(decoder);
    const auto deadline = decoder.deadline();
    // Every case here must leave a deadline. ASSERT ends the test before *deadline would be read
    // if none was set.
    ASSERT_TRUE(deadline);
    decoder.Expire(*deadline);
    for (const auto& input : drain(decoder)) {
      got.push_back(input);
    }
    EXPECT_EQ(describeAll(got), describeAll(c.expected));
    EXPECT_FALSE(decoder.deadline());
    // After the timeout nothing may remain buffered for the next Feed.
    EXPECT_EQ(decoder.pendingBytes(), 0U);
  }
}

TEST(KeyDecoderTest, SequenceAfterTheTimeoutStandsAlone) {
  KeyDecoder decoder;
  Feed(decoder, "\x1b", T0);
  decoder.Expire(T0 + KeyDecoder::EscTimeout);
  // The Esc has already been delivered, so "[A" arriving afterwards is plain typing: '[' then 'A'.
  Feed(decoder, "[A", T0 + 40ms);
  EXPECT_EQ(describeAll(drain(decoder)),
            describeAll({key(EscKey()), key(CharKey('[')), key(CharKey('A'))}));

  // While the Esc still waits, a new sequence ends it without any wait.
  Feed(decoder, "\x1b", T0 + 100ms);
  // A second ESC while one waits emits the first at once and opens a new sequence. This leaves no
  // deadline behind.
  Feed(decoder, "\x1b[A", T0 + 110ms);
  EXPECT_EQ(describeAll(drain(decoder)), describeAll({key(EscKey()), key(ScanKey(scan::Up))}));
  EXPECT_FALSE(decoder.deadline());
}

TEST(KeyDecoderTest, KeyStringsComeFirst) {
  KeyDecoder decoder;
  // Registered key strings are matched before the built-in forms. 0x7f becomes Del instead of
  // Backspace, and CSI 25~ becomes Shift+F1 instead of the Linux console's Shift+F3. An
  // unregistered \b still decodes as Backspace.
  decoder.AddKeyString("\x7f", ScanKey(scan::Del));
  decoder.AddKeyString("\x1b[25~", FunctionKey(1, shift::Shift));
  Feed(decoder, "\x7f\x1b[25~\b", T0);
  EXPECT_EQ(describeAll(drain(decoder)),
            describeAll({key(ScanKey(scan::Del)), key(FunctionKey(1, shift::Shift)),
                         key(CharKey(8, scan::Backspace))}));

  // Under the kitty protocol every key has its fixed form.
  decoder.SetKittyMode(true);
  // Feeding at T0 again is accepted even though time did not advance. With the kitty protocol on,
  // the registration no longer applies.
  Feed(decoder, "\x7f", T0);
  EXPECT_EQ(describeAll(drain(decoder)), describeAll({key(CharKey(8, scan::Backspace))}));
}

TEST(KeyDecoderTest, KeyStringPrefixWaitsForMore) {
  KeyDecoder decoder;
  decoder.AddKeyString("\x18", FunctionKey(1));
  // \x18 is a whole key string and also the prefix of a longer one, so on its own it cannot be
  // resolved yet.
  decoder.AddKeyString("\x18\x01", FunctionKey(2));

  Feed(decoder, "\x18", T0);
  EXPECT_TRUE(drain(decoder).empty());
  // A key-string prefix waits for the same EscTimeout as a lone ESC.
  EXPECT_EQ(decoder.deadline(), T0 + KeyDecoder::EscTimeout);
  Feed(decoder, "\x01", T0 + 10ms);
  EXPECT_EQ(describeAll(drain(decoder)), describeAll({key(FunctionKey(2))}));

  Feed(decoder, "\x18", T0 + 100ms);
  // 'b' cannot extend \x18, so F1 is emitted at once, before 'b', without waiting for the
  // deadline.
  Feed(decoder, "b", T0 + 110ms);
  EXPECT_EQ(describeAll(drain(decoder)), describeAll({key(FunctionKey(1)), key(CharKey('b'))}));

  Feed(decoder, "\x18", T0 + 200ms);
  // With nothing more arriving, the timeout settles the prefix as the shorter key string, F1.
  decoder.Expire(T0 + 200ms + KeyDecoder::EscTimeout);
  EXPECT_EQ(describeAll(drain(decoder)), describeAll({key(FunctionKey(1))}));
}

TEST(KeyDecoderTest, KeyStringsCannotTakeOverTyping) {
  KeyDecoder decoder;
  // Registrations for a printable byte and for ESC have no effect. 'a' stays 'a', and ESC still
  // waits and then resolves to the Esc key.
  decoder.AddKeyString("a", FunctionKey(1));
  decoder.AddKeyString("\x1b", FunctionKey(2));
  Feed(decoder, "a\x1b", T0);
  EXPECT_EQ(describeAll(drain(decoder)), describeAll({key(CharKey('a'))}));
  decoder.Expire(T0 + KeyDecoder::EscTimeout);
  EXPECT_EQ(describeAll(drain(decoder)), describeAll({key(EscKey())}));
}

// Hostile input cannot make the decoder hold on to it.
TEST(KeyDecoderTest, PendingInputStaysBounded) {
  // Each flood is tens of thousands of bytes inside a single sequence or string: parameter digits,
  // separators, OSC text or DCS text.
  const std::vector<std::string> floods = {
      "\x1b[" + std::string(20000, '1') + "u",       "\x1b[?" + std::string(20000, ';') + "c",
      "\x1bO" + std::string(20000, '5') + "P",       "\x1b]" + std::string(100000, 'a') + "\x07",
      "\x1bP" + std::string(100000, 'p') + "\x1b\\",
  };
  for (const std::string& flood : floods) {
    SCOPED_TRACE(visible(flood.substr(0, 3)));
    KeyDecoder decoder;
    const std::string input = flood + "x";
    // Fed in 7-byte pieces, all at T0, so no timeout ever helps. substr shortens the last piece:
    // the first flood plus "x" is 20004 bytes, which is 2857 full pieces and a last one of 5.
    // After every piece, the buffered bytes must stay within MaxPendingBytes.
    for (std::size_t at = 0; at < input.size(); at += 7) {
      Feed(decoder, std::string_view(input).substr(at, 7), T0);
      ASSERT_LE(decoder.pendingBytes(), KeyDecoder::MaxPendingBytes);
    }
    // The oversized sequence produces no key and is dropped, and the trailing 'x' still decodes on
    // its own with nothing left waiting.
    EXPECT_EQ(describeAll(drain(decoder)), describeAll({key(CharKey('x'))}));
    EXPECT_FALSE(decoder.deadline());
  }
}

}  // namespace
}  // namespace quire::terminal
