// The key decoder against the byte strings real terminals send: xterm and
// VT220 forms with modifiers, SS3, the Linux console, rxvt, the kitty keyboard
// protocol, terminfo key strings, and terminal replies mixed into typing.
// Every complete input is checked twice, fed whole and fed byte by byte, and
// must decode the same and leave nothing waiting. Time is synthetic: the
// decoder only sees the time points it is handed.
#include "console/key_decoder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quire::console {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Kind = DecodedInput::Kind;

// Every time in these tests is an offset from this fixed point an hour past the clock's epoch, so
// results never depend on a real clock.
constexpr TimePoint T0{std::chrono::hours{1}};

// Scan codes written here as numbers; the F11, F12 and keypad-centre expectations use them.
constexpr std::uint8_t ScanF11 = 133;
constexpr std::uint8_t ScanF12 = 134;
constexpr std::uint8_t ScanKeypadCentre = 76;

void feed(KeyDecoder& decoder, std::string_view bytes, TimePoint now) {
  // The decoder takes unsigned bytes, so the string's chars are viewed as uint8_t without copying.
  decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), now);
}

std::vector<DecodedInput> drain(KeyDecoder& decoder) {
  // Collects decoded inputs until next() returns an empty optional, meaning nothing complete is
  // waiting.
  std::vector<DecodedInput> all;
  while (auto input = decoder.next()) {
    all.push_back(*input);
  }
  return all;
}

DecodedInput key(KeyPress k) {
  return DecodedInput{Kind::Key, k, 0};
}
// A reply carries its value and an empty key.
DecodedInput reply(Kind kind, int value) {
  return DecodedInput{kind, {}, value};
}
const DecodedInput Unmappable{Kind::Unmappable, {}, 0};

// Takes the key by value and returns the copy with its block changed.
KeyPress inBlock(KeyPress k, KeyBlock block) {
  k.block = block;
  return k;
}

// Results are compared as text so that a failing EXPECT_EQ prints each input readably. Blocks is
// indexed by the block's numeric value, and at() throws for anything past its three entries; the
// final "?" covers a kind outside the four named.
std::string describe(const DecodedInput& input) {
  switch (input.kind) {
    case Kind::Key: {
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

// Printable ASCII stays as it is and every other byte becomes \xHH, so traces show escape
// sequences legibly; Hex[b >> 4] gives the high digit and Hex[b & 15] the low one.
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

struct Case {
  std::string input;
  std::vector<DecodedInput> expected;
};

// Each input decodes at once, whole or split into single bytes arriving
// within the timeout, and leaves nothing pending.
void expectDecodes(const std::vector<Case>& cases, bool kitty = false) {
  // The whole-input decoder must end with no deadline and no pending bytes, so no expected key may
  // depend on a timeout. The split decoder gets one byte per 1 ms step, which is within the
  // timeout, so each sequence must be recognised when it completes rather than cut short.
  for (const Case& c : cases) {
    SCOPED_TRACE(visible(c.input));
    KeyDecoder whole;
    whole.setKittyMode(kitty);
    feed(whole, c.input, T0);
    EXPECT_EQ(describeAll(drain(whole)), describeAll(c.expected));
    EXPECT_FALSE(whole.deadline());
    EXPECT_EQ(whole.pendingBytes(), 0U);

    KeyDecoder split;
    split.setKittyMode(kitty);
    TimePoint now = T0;
    for (const char byte : c.input) {
      feed(split, std::string_view(&byte, 1), now);
      now += 1ms;
    }
    EXPECT_EQ(describeAll(drain(split)), describeAll(c.expected)) << "fed byte by byte";
    EXPECT_FALSE(split.deadline());
  }
}

TEST(KeyDecoderTest, TextAndControlBytes) {
  // CR and LF both give Enter with character 13, DEL and BS both give Backspace with 8, and NUL
  // gives Ctrl+space. UTF-8 maps to code page 437 codes, so "\xc3\xa9" gives 0x82. An overlong
  // two-byte form yields one Unmappable per byte before the 'x', and a lead byte cut off by '('
  // yields one Unmappable followed by '(' itself.
  expectDecodes({
      {"a", {key(charKey('a'))}},
      {"Z~ ", {key(charKey('Z')), key(charKey('~')), key(charKey(' '))}},
      {"\r", {key(charKey(13, scan::Enter))}},
      {"\n", {key(charKey(13, scan::Enter))}},
      {"\t", {key(charKey(9, scan::Tab))}},
      {"\x7f", {key(charKey(8, scan::Backspace))}},
      {"\b", {key(charKey(8, scan::Backspace))}},
      {"\x03", {key(charKey(3, scan::None, shift::Ctrl))}},
      {"\x01\x1a", {key(charKey(1, 0, shift::Ctrl)), key(charKey(26, 0, shift::Ctrl))}},
      {"\x1c", {key(charKey(28, 0, shift::Ctrl))}},
      {"\0"s, {key(charKey(' ', 0, shift::Ctrl))}},
      // UTF-8 into code page 437
      {"\xc3\xa9", {key(charKey(0x82))}},      // é
      {"\xe2\x96\x91", {key(charKey(0xB0))}},  // ░
      {"a\xc3\xbc"
       "b",
       {key(charKey('a')), key(charKey(0x81)), key(charKey('b'))}},  // ü
      // Text the code page cannot show, or that is not UTF-8 at all.
      {"\xe2\x82\xac", {Unmappable}},      // €
      {"\xe2\x98\xba", {Unmappable}},      // ☺ is a glyph, not Ctrl+A
      {"\xf0\x9f\x98\x80", {Unmappable}},  // an emoji
      {"\xff", {Unmappable}},
      {"\xc0\xafx", {Unmappable, Unmappable, key(charKey('x'))}},  // overlong '/'
      {"\xc3(", {Unmappable, key(charKey('('))}},                  // truncated, then ASCII
  });
}

TEST(KeyDecoderTest, AltPrefixedKeys) {
  // An Esc before a key adds Alt to it, Ctrl bits included, but an unmappable character stays
  // Unmappable without Alt. When Esc is followed by [, O or ] and then a byte that no sequence
  // allows, the decoder falls back to Alt with that character and decodes the following byte on
  // its own.
  expectDecodes({
      {"\x1b"
       "a",
       {key(charKey('a', 0, shift::Alt))}},
      {"\x1b"
       "A",
       {key(charKey('A', 0, shift::Alt))}},
      {"\x1b\r", {key(charKey(13, scan::Enter, shift::Alt))}},
      {"\x1b\x7f", {key(charKey(8, scan::Backspace, shift::Alt))}},
      {"\x1b\x03", {key(charKey(3, 0, shift::Ctrl | shift::Alt))}},
      {"\x1b\xc3\xa9", {key(charKey(0x82, 0, shift::Alt))}},
      {"\x1b\xe2\x82\xac", {Unmappable}},
      // Esc Esc is Esc, and the second one starts over.
      {"\x1b\x1b[A", {key(escKey()), key(scanKey(scan::Up))}},
      // Not a sequence after all: Alt+[ or Alt+O, then the byte itself.
      {"\x1b[\r", {key(charKey('[', 0, shift::Alt)), key(charKey(13, scan::Enter))}},
      {"\x1bO\t", {key(charKey('O', 0, shift::Alt)), key(charKey(9, scan::Tab))}},
      {"\x1b]\r", {key(charKey(']', 0, shift::Alt)), key(charKey(13, scan::Enter))}},
  });
}

TEST(KeyDecoderTest, XtermForms) {
  const std::uint8_t ctrlShift = shift::Ctrl | shift::Shift;
  // The modifier parameter is 1 plus a bit mask of Shift 1, Alt 2, Ctrl 4 and Meta 8: 2 is Shift,
  // 5 is Ctrl, 6 is Ctrl+Shift and 4 is Shift+Alt, while 9, Meta alone, leaves a plain Up. Among
  // the CSI ~ codes, 1 and 7 both give Home and 4 and 8 both give End, and CSI Z is Shift+Tab.
  // modifyOtherKeys 27;5;97 is Ctrl with 'a', character 1. Bracketed-paste markers, a cursor
  // report, focus events and an erase command are dropped, but the pasted 'x' is kept.
  expectDecodes({
      {"\x1b[A\x1b[B\x1b[C\x1b[D",
       {key(scanKey(scan::Up)), key(scanKey(scan::Down)), key(scanKey(scan::Right)),
        key(scanKey(scan::Left))}},
      {"\x1b[H\x1b[F", {key(scanKey(scan::Home)), key(scanKey(scan::End))}},
      {"\x1b[1;2A", {key(scanKey(scan::Up, shift::Shift))}},
      {"\x1b[1;3B", {key(scanKey(scan::Down, shift::Alt))}},
      {"\x1b[1;5A", {key(scanKey(scan::Up, shift::Ctrl))}},
      {"\x1b[1;9A", {key(scanKey(scan::Up))}},  // meta has no PC counterpart
      // Ctrl with the horizontal keys has scan codes of its own.
      {"\x1b[1;5D", {key(scanKey(scan::CtrlLeft, shift::Ctrl))}},
      {"\x1b[1;5C", {key(scanKey(scan::CtrlRight, shift::Ctrl))}},
      {"\x1b[1;5H", {key(scanKey(scan::CtrlHome, shift::Ctrl))}},
      {"\x1b[1;5F", {key(scanKey(scan::CtrlEnd, shift::Ctrl))}},
      {"\x1b[1;6D", {key(scanKey(scan::CtrlLeft, ctrlShift))}},
      {"\x1b[1;4C", {key(scanKey(scan::Right, shift::Shift | shift::Alt))}},
      // SS3 (application cursor mode), F1-F4, the application keypad
      {"\x1bOA\x1bOH\x1bOF",
       {key(scanKey(scan::Up)), key(scanKey(scan::Home)), key(scanKey(scan::End))}},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS",
       {key(functionKey(1)), key(functionKey(2)), key(functionKey(3)), key(functionKey(4))}},
      {"\x1bO2P", {key(functionKey(1, shift::Shift))}},
      {"\x1bOM", {key(KeyPress{13, scan::Enter, 0, KeyBlock::Keypad})}},
      {"\x1bOq\x1bOk",
       {key(KeyPress{'1', 0, 0, KeyBlock::Keypad}), key(KeyPress{'+', 0, 0, KeyBlock::Keypad})}},
      // F1-F4 with modifiers; CSI 1;5R is Ctrl+F3, not a cursor report.
      {"\x1b[1;5P", {key(functionKey(1, shift::Ctrl))}},
      {"\x1b[1;5R", {key(functionKey(3, shift::Ctrl))}},
      {"\x1b[1;2S", {key(functionKey(4, shift::Shift))}},
      // CSI n ~
      {"\x1b[1~\x1b[2~\x1b[3~\x1b[4~",
       {key(scanKey(scan::Home)), key(scanKey(scan::Ins)), key(scanKey(scan::Del)),
        key(scanKey(scan::End))}},
      {"\x1b[5~\x1b[6~\x1b[7~\x1b[8~",
       {key(scanKey(scan::PgUp)), key(scanKey(scan::PgDn)), key(scanKey(scan::Home)),
        key(scanKey(scan::End))}},
      {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~",
       {key(functionKey(1)), key(functionKey(5)), key(functionKey(6)), key(functionKey(10))}},
      {"\x1b[23~\x1b[24~", {key(scanKey(ScanF11)), key(scanKey(ScanF12))}},
      {"\x1b[15;2~", {key(functionKey(5, shift::Shift))}},
      {"\x1b[24;5~", {key(scanKey(ScanF12, shift::Ctrl))}},
      {"\x1b[3;5~", {key(scanKey(scan::Del, shift::Ctrl))}},
      {"\x1b[5;3~", {key(scanKey(scan::PgUp, shift::Alt))}},
      {"\x1b[4;5~", {key(scanKey(scan::CtrlEnd, shift::Ctrl))}},
      {"\x1b[Z", {key(scanKey(scan::Tab, shift::Shift))}},
      // modifyOtherKeys, and CSI u sent even without the kitty protocol
      {"\x1b[27;5;97~", {key(charKey(1, 0, shift::Ctrl))}},
      {"\x1b[99;6u", {key(charKey(3, 0, ctrlShift))}},
      // Well-formed but no key: dropped without a trace.
      {"\x1b[200~x\x1b[201~", {key(charKey('x'))}},
      {"\x1b[12;40R\x1b[I\x1b[O\x1b[2J", {}},
  });
}

TEST(KeyDecoderTest, LinuxConsoleForms) {
  // The Linux console sends CSI [ A to E for F1-F5 and CSI G for the keypad centre, and 25, 29 and
  // 34 with ~ are its shifted F3, F6 and F10.
  expectDecodes({
      {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {key(functionKey(1)), key(functionKey(2)), key(functionKey(3)), key(functionKey(4)),
        key(functionKey(5))}},
      {"\x1b[G", {key(scanKey(ScanKeypadCentre))}},
      // Shift+F3 .. Shift+F10 arrive as F13 .. F20.
      {"\x1b[25~\x1b[29~\x1b[34~",
       {key(functionKey(3, shift::Shift)), key(functionKey(6, shift::Shift)),
        key(functionKey(10, shift::Shift))}},
  });
}

TEST(KeyDecoderTest, RxvtForms) {
  const std::uint8_t ctrlShift = shift::Ctrl | shift::Shift;
  // rxvt marks modifiers in the final byte: ^ is Ctrl, $ is Shift and @ is Ctrl+Shift. Lower-case
  // finals after CSI are shifted arrows, and after SS3 they are Ctrl arrows, with the horizontal
  // ones getting the CtrlLeft and CtrlRight scan codes. Codes 7 and 8 give the Ctrl Home and Ctrl
  // End scans.
  expectDecodes({
      {"\x1b[5^", {key(scanKey(scan::PgUp, shift::Ctrl))}},
      {"\x1b[6$", {key(scanKey(scan::PgDn, shift::Shift))}},
      {"\x1b[3$", {key(scanKey(scan::Del, shift::Shift))}},
      {"\x1b[2@", {key(scanKey(scan::Ins, ctrlShift))}},
      {"\x1b[7@", {key(scanKey(scan::CtrlHome, ctrlShift))}},
      {"\x1b[8^", {key(scanKey(scan::CtrlEnd, shift::Ctrl))}},
      {"\x1b[11^", {key(functionKey(1, shift::Ctrl))}},
      {"\x1b[24$", {key(scanKey(ScanF12, shift::Shift))}},
      {"\x1b[a\x1b[b\x1b[c\x1b[d",
       {key(scanKey(scan::Up, shift::Shift)), key(scanKey(scan::Down, shift::Shift)),
        key(scanKey(scan::Right, shift::Shift)), key(scanKey(scan::Left, shift::Shift))}},
      {"\x1bOa\x1bOb",
       {key(scanKey(scan::Up, shift::Ctrl)), key(scanKey(scan::Down, shift::Ctrl))}},
      {"\x1bOc\x1bOd",
       {key(scanKey(scan::CtrlRight, shift::Ctrl)), key(scanKey(scan::CtrlLeft, shift::Ctrl))}},
  });
}

TEST(KeyDecoderTest, KittyProtocol) {
  const auto keypad = [](KeyPress k) { return key(inBlock(k, KeyBlock::Keypad)); };
  const auto extended = [](KeyPress k) { return key(inBlock(k, KeyBlock::Extended)); };
  const std::uint8_t numLock = shift::NumLock;
  // Kitty modifiers are also 1 plus a bit mask, adding Caps Lock 64 and Num Lock 128: 69 is
  // Ctrl+Caps Lock and 131 is Alt+Num Lock. Under 67 (Alt+Caps Lock) Caps Lock turns 'a' into 'A',
  // and adding Shift in 68 turns it back. In 51:35 the shifted key 35, '#', is used, and a text
  // field after the second semicolon leaves the key unchanged. Kitty keypad codes come out in the
  // keypad block, and legacy cursor and editing forms come out in the extended block.
  expectDecodes(
      {
          {"\x1b[27u", {key(escKey())}},
          {"\x1b[27;2u", {key(escKey(shift::Shift))}},
          {"\x1b[99;5u", {key(charKey(3, 0, shift::Ctrl))}},
          {"\x1b[99;69u", {key(charKey(3, 0, shift::Ctrl | shift::CapsLock))}},
          {"\x1b[97;6u", {key(charKey(1, 0, shift::Ctrl | shift::Shift))}},
          {"\x1b[97;3u", {key(charKey('a', 0, shift::Alt))}},
          {"\x1b[97;4u", {key(charKey('A', 0, shift::Alt | shift::Shift))}},
          {"\x1b[97;67u", {key(charKey('A', 0, shift::Alt | shift::CapsLock))}},
          {"\x1b[97;68u", {key(charKey('a', 0, shift::Alt | shift::Shift | shift::CapsLock))}},
          {"\x1b[97;131u", {key(charKey('a', 0, shift::Alt | shift::NumLock))}},
          {"\x1b[51:35;4u", {key(charKey('#', 0, shift::Alt | shift::Shift))}},  // shifted key
          {"\x1b[97;3;97u", {key(charKey('a', 0, shift::Alt))}},                 // text field
          {"\x1b[233;3u", {key(charKey(0x82, 0, shift::Alt))}},
          {"\x1b[8364;3u", {Unmappable}},
          {"\x1b[13u\x1b[13;5u",
           {key(charKey(13, scan::Enter)), key(charKey(13, scan::Enter, shift::Ctrl))}},
          {"\x1b[9;2u", {key(scanKey(scan::Tab, shift::Shift))}},
          {"\x1b[127u\x1b[127;3u",
           {key(charKey(8, scan::Backspace)), key(charKey(8, scan::Backspace, shift::Alt))}},
          // The keypad: Num Lock off gives the navigation keys' own numbers.
          {"\x1b[57421u", {keypad(scanKey(scan::PgUp))}},
          {"\x1b[57408;129u", {keypad(charKey('9', 0, numLock))}},
          {"\x1b[57399;129u\x1b[57409;129u",
           {keypad(charKey('0', 0, numLock)), keypad(charKey('.', 0, numLock))}},
          {"\x1b[57410u\x1b[57411u\x1b[57412u\x1b[57413u\x1b[57415u\x1b[57416u",
           {keypad(charKey('/')), keypad(charKey('*')), keypad(charKey('-')), keypad(charKey('+')),
            keypad(charKey('=')), keypad(charKey(','))}},
          {"\x1b[57414u", {keypad(charKey(13, scan::Enter))}},
          {"\x1b[57417;5u", {keypad(scanKey(scan::CtrlLeft, shift::Ctrl))}},
          {"\x1b[57419u\x1b[57422u\x1b[57424u\x1b[57425u\x1b[57426u",
           {keypad(scanKey(scan::Up)), keypad(scanKey(scan::PgDn)), keypad(scanKey(scan::End)),
            keypad(scanKey(scan::Ins)), keypad(scanKey(scan::Del))}},
          {"\x1b[E\x1b[57427~",
           {keypad(scanKey(ScanKeypadCentre)), keypad(scanKey(ScanKeypadCentre))}},
          // The separate navigation block, in the legacy forms.
          {"\x1b[5~\x1b[A", {extended(scanKey(scan::PgUp)), extended(scanKey(scan::Up))}},
          {"\x1b[1;5D", {extended(scanKey(scan::CtrlLeft, shift::Ctrl))}},
          {"\x1b[3;129~", {extended(scanKey(scan::Del, numLock))}},
          {"\x1b[13~\x1b[1;2P\x1b[24;5~",
           {key(functionKey(3)), key(functionKey(1, shift::Shift)),
            key(scanKey(ScanF12, shift::Ctrl))}},
          // Repeats count, releases do not.
          {"\x1b[99;5:2u\x1b[99;5:3u\x1b[5;1:3~", {key(charKey(3, 0, shift::Ctrl))}},
          // F13 and up, media keys and modifier keys do not exist here.
          {"\x1b[57376u\x1b[57428u\x1b[57441;2u", {}},
      },
      true);
}

TEST(KeyDecoderTest, TerminalRepliesNeverBecomeKeys) {
  // A kitty flags reply carries its flags value, and primary device attributes carry the first
  // parameter, 62; every other reply or control string is consumed whole, and the typing around it
  // survives.
  const auto a = key(charKey('a'));
  const auto b = key(charKey('b'));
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
      {"\x1b]11;rgb:00\x1bOP", {key(functionKey(1))}},
  };
  expectDecodes(cases);
  // The same replies must decode identically with kitty mode on.
  expectDecodes(cases, true);
}

TEST(KeyDecoderTest, LoneEscResolvesOnlyAtTheDeadline) {
  KeyDecoder decoder;
  feed(decoder, "\x1b", T0);
  // A lone Esc could begin a sequence, so it waits: it is still undecided 1 ms before the deadline
  // and becomes an Esc key exactly at it.
  EXPECT_TRUE(drain(decoder).empty());
  ASSERT_EQ(decoder.deadline(), T0 + KeyDecoder::EscTimeout);
  decoder.expire(T0 + KeyDecoder::EscTimeout - 1ms);
  EXPECT_TRUE(drain(decoder).empty());
  decoder.expire(T0 + KeyDecoder::EscTimeout);
  EXPECT_EQ(describeAll(drain(decoder)), describeAll({key(escKey())}));
  EXPECT_FALSE(decoder.deadline());
}

TEST(KeyDecoderTest, DeadlineFollowsTheLastByte) {
  KeyDecoder decoder;
  feed(decoder, "\x1b", T0);
  // Each byte moves the deadline: after '[' at 20 ms it is 20 ms plus the timeout, so expiring at
  // 30 ms resolves nothing, and the rest of the bytes complete Ctrl+Left.
  feed(decoder, "[", T0 + 20ms);
  EXPECT_EQ(decoder.deadline(), T0 + 20ms + KeyDecoder::EscTimeout);
  decoder.expire(T0 + 30ms);
  EXPECT_TRUE(drain(decoder).empty());
  feed(decoder, "1;5", T0 + 40ms);
  feed(decoder, "D", T0 + 60ms);
  EXPECT_EQ(describeAll(drain(decoder)), describeAll({key(scanKey(scan::CtrlLeft, shift::Ctrl))}));
  EXPECT_FALSE(decoder.deadline());
}

// What is left of an incomplete sequence once nothing more has come.
TEST(KeyDecoderTest, TimeoutTurnsIncompleteInputIntoKeys) {
  // At the deadline a lone Esc is Esc, and Esc with one introducer is Alt with that character,
  // while a sequence with parameters or a string already begun is dropped. A cut-off UTF-8
  // sequence, with or without an Esc before it, becomes one Unmappable.
  const std::vector<Case> cases = {
      {"\x1b", {key(escKey())}},
      {"\x1b\x1b", {key(escKey()), key(escKey())}},
      {"\x1b[", {key(charKey('[', 0, shift::Alt))}},
      {"\x1bO", {key(charKey('O', 0, shift::Alt))}},
      {"\x1bP", {key(charKey('P', 0, shift::Alt))}},
      {"\x1b]", {key(charKey(']', 0, shift::Alt))}},
      {"\x1b[1;5", {}},           // a truncated sequence is dropped
      {"\x1b]11;rgb:0\x1b", {}},  // and so is a truncated string
      {"\xc3", {Unmappable}},
      {"\x1b\xe2\x82", {Unmappable}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(visible(c.input));
    KeyDecoder decoder;
    feed(decoder, c.input, T0);
    // Whatever decodes before the deadline counts too, such as the first Esc of Esc Esc.
    std::vector<DecodedInput> got = drain(decoder);
    const auto deadline = decoder.deadline();
    ASSERT_TRUE(deadline);
    decoder.expire(*deadline);
    for (const auto& input : drain(decoder)) {
      got.push_back(input);
    }
    EXPECT_EQ(describeAll(got), describeAll(c.expected));
    EXPECT_FALSE(decoder.deadline());
    EXPECT_EQ(decoder.pendingBytes(), 0U);
  }
}

TEST(KeyDecoderTest, SequenceAfterTheTimeoutStandsAlone) {
  KeyDecoder decoder;
  feed(decoder, "\x1b", T0);
  decoder.expire(T0 + KeyDecoder::EscTimeout);
  // Once the Esc has expired, "[A" is plain text, not a sequence.
  feed(decoder, "[A", T0 + 40ms);
  EXPECT_EQ(describeAll(drain(decoder)),
            describeAll({key(escKey()), key(charKey('[')), key(charKey('A'))}));

  // While the Esc still waits, a new sequence ends it without any wait.
  feed(decoder, "\x1b", T0 + 100ms);
  // A waiting Esc ends as Esc the moment another Esc arrives, and the new Esc starts the Up
  // sequence.
  feed(decoder, "\x1b[A", T0 + 110ms);
  EXPECT_EQ(describeAll(drain(decoder)), describeAll({key(escKey()), key(scanKey(scan::Up))}));
  EXPECT_FALSE(decoder.deadline());
}

TEST(KeyDecoderTest, KeyStringsComeFirst) {
  KeyDecoder decoder;
  // Registered key strings take precedence over the built-in forms: DEL becomes Del instead of
  // Backspace, and CSI 25 ~ becomes Shift+F1 instead of the Linux console's Shift+F3, while BS
  // keeps its built-in meaning.
  decoder.addKeyString("\x7f", scanKey(scan::Del));
  decoder.addKeyString("\x1b[25~", functionKey(1, shift::Shift));
  feed(decoder, "\x7f\x1b[25~\b", T0);
  EXPECT_EQ(describeAll(drain(decoder)),
            describeAll({key(scanKey(scan::Del)), key(functionKey(1, shift::Shift)),
                         key(charKey(8, scan::Backspace))}));

  // Under the kitty protocol every key has its fixed form.
  decoder.setKittyMode(true);
  // With kitty mode on, DEL is Backspace again and the key strings are not consulted.
  feed(decoder, "\x7f", T0);
  EXPECT_EQ(describeAll(drain(decoder)), describeAll({key(charKey(8, scan::Backspace))}));
}

TEST(KeyDecoderTest, KeyStringPrefixWaitsForMore) {
  KeyDecoder decoder;
  decoder.addKeyString("\x18", functionKey(1));
  decoder.addKeyString("\x18\x01", functionKey(2));

  // F1's string is a prefix of F2's, so it is held with a deadline set. A following \x01 completes
  // F2, any other byte settles F1 and is then decoded itself, and reaching the deadline settles F1
  // as well.
  feed(decoder, "\x18", T0);
  EXPECT_TRUE(drain(decoder).empty());
  EXPECT_EQ(decoder.deadline(), T0 + KeyDecoder::EscTimeout);
  feed(decoder, "\x01", T0 + 10ms);
  EXPECT_EQ(describeAll(drain(decoder)), describeAll({key(functionKey(2))}));

  feed(decoder, "\x18", T0 + 100ms);
  feed(decoder, "b", T0 + 110ms);
  EXPECT_EQ(describeAll(drain(decoder)), describeAll({key(functionKey(1)), key(charKey('b'))}));

  feed(decoder, "\x18", T0 + 200ms);
  decoder.expire(T0 + 200ms + KeyDecoder::EscTimeout);
  EXPECT_EQ(describeAll(drain(decoder)), describeAll({key(functionKey(1))}));
}

TEST(KeyDecoderTest, KeyStringsCannotTakeOverTyping) {
  KeyDecoder decoder;
  // Neither "a" nor a lone Esc becomes a key string's key: 'a' stays a character, and the Esc
  // resolves as Esc at the deadline rather than as F2.
  decoder.addKeyString("a", functionKey(1));
  decoder.addKeyString("\x1b", functionKey(2));
  feed(decoder, "a\x1b", T0);
  EXPECT_EQ(describeAll(drain(decoder)), describeAll({key(charKey('a'))}));
  decoder.expire(T0 + KeyDecoder::EscTimeout);
  EXPECT_EQ(describeAll(drain(decoder)), describeAll({key(escKey())}));
}

// Hostile input cannot make the decoder hold on to it.
TEST(KeyDecoderTest, PendingInputStaysBounded) {
  // Each flood is an endless parameter list, a run of separators, a run of SS3 digits or a control
  // string body, fed seven bytes at a time. pendingBytes must stay within MaxPendingBytes after
  // every piece, and the whole flood must disappear, leaving only the trailing 'x' and no
  // deadline.
  const std::vector<std::string> floods = {
      "\x1b[" + std::string(20000, '1') + "u",       "\x1b[?" + std::string(20000, ';') + "c",
      "\x1bO" + std::string(20000, '5') + "P",       "\x1b]" + std::string(100000, 'a') + "\x07",
      "\x1bP" + std::string(100000, 'p') + "\x1b\\",
  };
  for (const std::string& flood : floods) {
    SCOPED_TRACE(visible(flood.substr(0, 3)));
    KeyDecoder decoder;
    const std::string input = flood + "x";
    for (std::size_t at = 0; at < input.size(); at += 7) {
      feed(decoder, std::string_view(input).substr(at, 7), T0);
      ASSERT_LE(decoder.pendingBytes(), KeyDecoder::MaxPendingBytes);
    }
    EXPECT_EQ(describeAll(drain(decoder)), describeAll({key(charKey('x'))}));
    EXPECT_FALSE(decoder.deadline());
  }
}

}  // namespace
}  // namespace quire::console
