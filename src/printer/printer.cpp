// The printer channel's line rule and the scope guard for a print job. Both
// are independent of the device behind the Printer interface.
#include "printer/printer.hpp"

namespace quire::printer {

std::string ChannelBytes(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() + 2 * (text.size() / LineWidth + 1));
  std::size_t column = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    bytes += text[at];
    const bool lastByteOfCharacter =
        at + 1 == text.size() || (static_cast<unsigned char>(text[at + 1]) & 0xC0U) != 0x80U;
    if (lastByteOfCharacter && ++column == LineWidth) {
      bytes += "\r\n";
      column = 0;
    }
  }
  bytes += "\r\n";
  return bytes;
}

bool PrintJob::Start(std::string_view title) {
  Cancel();
  open_ = printer_.StartJob(title);
  return open_;
}

bool PrintJob::SendLine(std::string_view text) {
  return open_ && printer_.SendLine(text);
}

bool PrintJob::Finish() {
  if (!open_ || !printer_.FinishJob()) {
    return false;
  }
  open_ = false;
  return true;
}

void PrintJob::Cancel() noexcept {
  if (open_) {
    open_ = false;
    printer_.CancelJob();
  }
}

}  // namespace quire::printer
