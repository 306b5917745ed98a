// Fuzzes the key decoder with arbitrary terminal input. The input is read as
// a script: a first byte choosing the mode (kitty protocol, terminfo key
// strings), then chunks, each led by a byte that sets its length, the time
// that passes before it and whether the host's wait runs out first.
//
// Checked on every run: no crash; every decoded key has fields a PC keyboard
// could produce; the decoder never holds more than its bound; expiring at the
// deadline leaves nothing pending. And, as a second run over the same bytes,
// that the split of the input into reads does not change what it decodes to,
// as long as every read comes within the timeout.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "terminal/key_decoder.hpp"

namespace {

using quire::console::KeyBlock;
using quire::console::KeyPress;
using quire::console::TimePoint;
using quire::terminal::DecodedInput;
using quire::terminal::KeyDecoder;
namespace shift = quire::console::shift;
using namespace std::chrono_literals;

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

bool validScanCode(std::uint8_t code) {
  return code == 0 || code == 1 || code == 14 || code == 15 || code == 28 ||
         (code >= 59 && code <= 68) || (code >= 71 && code <= 83) || (code >= 115 && code <= 117) ||
         code == 119 || code == 133 || code == 134;
}

void checkInput(const DecodedInput& input) {
  constexpr std::uint8_t AllBits =
      shift::Shift | shift::Ctrl | shift::Alt | shift::NumLock | shift::CapsLock;
  switch (input.kind) {
    case DecodedInput::Kind::Key: {
      const KeyPress& k = input.key;
      require(k.character != 0 || k.scanCode != 0);
      require(validScanCode(k.scanCode));
      require((k.shiftState & ~AllBits) == 0);
      require(k.block == KeyBlock::Unknown || k.block == KeyBlock::Keypad ||
              k.block == KeyBlock::Extended);
      break;
    }
    case DecodedInput::Kind::Unmappable:
      require(input.key == KeyPress{});
      break;
    case DecodedInput::Kind::KittyFlags:
    case DecodedInput::Kind::DeviceAttributes:
      require(input.value >= 0);
      break;
    default:
      require(false);
  }
}

void drain(KeyDecoder& decoder, std::vector<DecodedInput>& out) {
  while (auto input = decoder.Next()) {
    checkInput(*input);
    out.push_back(*input);
  }
  require(decoder.pendingBytes() <= KeyDecoder::MaxPendingBytes);
}

void setUp(KeyDecoder& decoder, std::uint8_t mode) {
  decoder.SetKittyMode((mode & 1U) != 0);
  if ((mode & 2U) != 0) {
    decoder.AddKeyString("\x1b[25~", quire::console::FunctionKey(1, shift::Shift));
    decoder.AddKeyString("\x18", quire::console::FunctionKey(1));
    decoder.AddKeyString("\x18\x01", quire::console::FunctionKey(2));
    decoder.AddKeyString("\x7f", quire::console::ScanKey(quire::console::scan::Del));
  }
}

void finish(KeyDecoder& decoder, std::vector<DecodedInput>& out) {
  if (const auto deadline = decoder.deadline()) {
    decoder.Expire(*deadline);
  }
  drain(decoder, out);
  require(!decoder.deadline());
  require(decoder.pendingBytes() == 0);
}

void Feed(KeyDecoder& decoder, std::span<const std::uint8_t> bytes, TimePoint now,
          std::vector<DecodedInput>& out) {
  decoder.Feed(bytes, now);
  drain(decoder, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::span<const std::uint8_t> script(data, size);
  const std::uint8_t mode = script[0];

  // The script as reads: each header byte gives a length of 1-16 bytes,
  // 0-35 ms of time passing, and in its top bit an expiry check first.
  struct Read {
    std::span<const std::uint8_t> bytes;
    std::chrono::milliseconds gap;
    bool expireFirst;
  };
  std::vector<Read> reads;
  std::vector<std::uint8_t> stream;
  for (std::size_t at = 1; at < script.size();) {
    const std::uint8_t header = script[at++];
    const std::size_t length = std::min<std::size_t>((header & 0x0FU) + 1U, script.size() - at);
    const auto bytes = script.subspan(at, length);
    at += length;
    reads.push_back(
        {bytes, std::chrono::milliseconds{((header >> 4U) & 7U) * 5U}, (header & 0x80U) != 0});
    stream.insert(stream.end(), bytes.begin(), bytes.end());
  }

  // Run 1: reads with their gaps, the host expiring when its wait runs out.
  {
    KeyDecoder decoder;
    setUp(decoder, mode);
    std::vector<DecodedInput> out;
    TimePoint now{std::chrono::hours{1}};
    for (const Read& read : reads) {
      now += read.gap;
      if (read.expireFirst) {
        const auto deadline = decoder.deadline();
        decoder.Expire(now);
        drain(decoder, out);
        if (deadline && now >= *deadline) {
          require(!decoder.deadline());
          require(decoder.pendingBytes() == 0);
        }
      }
      Feed(decoder, read.bytes, now, out);
      if (const auto deadline = decoder.deadline(); deadline && !read.bytes.empty()) {
        require(*deadline == now + KeyDecoder::EscTimeout);
      }
    }
    finish(decoder, out);
  }

  // Run 2: the same bytes whole, in the script's reads, and byte by byte,
  // all within the timeout, must decode alike.
  {
    const TimePoint start{std::chrono::hours{2}};
    std::array<std::vector<DecodedInput>, 3> outs;
    std::array<KeyDecoder, 3> decoders;
    for (auto& decoder : decoders) {
      setUp(decoder, mode);
    }
    Feed(decoders[0], stream, start, outs[0]);
    TimePoint now = start;
    for (const Read& read : reads) {
      Feed(decoders[1], read.bytes, now, outs[1]);
      now += 1ms;
    }
    now = start;
    for (std::size_t i = 0; i < stream.size(); ++i) {
      Feed(decoders[2], std::span(stream).subspan(i, 1), now, outs[2]);
      now += 1ms;
    }
    for (std::size_t i = 0; i < decoders.size(); ++i) {
      finish(decoders.at(i), outs.at(i));
    }
    const auto same = [](const DecodedInput& a, const DecodedInput& b) {
      return a.kind == b.kind && a.key == b.key && a.value == b.value;
    };
    for (std::size_t i = 1; i < outs.size(); ++i) {
      require(outs.at(i).size() == outs[0].size());
      for (std::size_t j = 0; j < outs[0].size(); ++j) {
        require(same(outs.at(i).at(j), outs[0].at(j)));
      }
    }
  }
  return 0;
}
