// Fuzzes the data-file line reader on a real (memory) file. The first input
// byte picks the line limit and whether the rest of the input starts just
// before the reader's buffer seam; the rest is the file. Every line read is
// checked against a separate whole-string reading of the same bytes (its
// form too: line feeds as line ends when no carriage return comes before the
// end of the data, and a byte-order mark at the start), and against the
// rules any line must keep: no byte 0 or 26 in it, a carriage return only
// right after a line feed, never more line bytes than file bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "store/data_file.hpp"

namespace {

constexpr std::size_t Chunk = std::size_t{64} << 10;

struct ModelLine {
  std::string text;
  bool atEndAfter;
};

struct Model {
  bool byteOrderMark = false;
  bool lineFeeds = false;  // line feeds end the lines
  std::vector<ModelLine> lines;
};

// The lines of `file`, worked out on whole strings: take off a byte-order
// mark, cut at the Ctrl-Z and drop the bytes 0, then split at line feeds
// when no carriage return is left, else by the CR rules (the search calls
// keep long inputs cheap under the fuzzer's instrumentation).
Model ModelLines(const std::string& file) {
  Model model;
  std::string_view raw(file);
  model.byteOrderMark = raw.starts_with(quire::store::ByteOrderMark);
  if (model.byteOrderMark) {
    raw.remove_prefix(quire::store::ByteOrderMark.size());
  }
  raw = raw.substr(0, raw.find('\x1a'));
  std::string bytes;
  for (std::size_t start = 0; start < raw.size();) {
    const std::size_t nul = std::min(raw.find('\0', start), raw.size());
    bytes.append(raw.substr(start, nul - start));
    start = nul + 1;
  }
  model.lineFeeds = bytes.find('\r') == std::string::npos;
  std::vector<ModelLine>& lines = model.lines;
  std::size_t i = 0;
  while (model.lineFeeds && i < bytes.size()) {
    const std::size_t stop = std::min(bytes.find('\n', i), bytes.size());
    std::string text = bytes.substr(i, stop - i);
    i = std::min(stop + 1, bytes.size());
    lines.push_back({std::move(text), i == bytes.size()});
  }
  while (i < bytes.size()) {
    std::string text;
    bool afterLf = false;
    for (;;) {
      const std::size_t stop = bytes.find_first_of("\r\n", i);
      if (stop == std::string::npos) {
        text.append(bytes, i);
        i = bytes.size();
        break;
      }
      if (stop > i) {
        afterLf = false;
      }
      text.append(bytes, i, stop - i);
      i = stop + 1;
      if (bytes[stop] == '\n' || afterLf) {
        text += bytes[stop];
        afterLf = bytes[stop] == '\n';
        continue;
      }
      if (i < bytes.size() && bytes[i] == '\n') {
        ++i;
      }
      break;
    }
    lines.push_back({std::move(text), i == bytes.size()});
  }
  return model;
}

int MemoryFile() {
  static const int fd = memfd_create("data_file_fuzz", MFD_CLOEXEC);
  if (fd < 0) {
    std::abort();
  }
  return fd;
}

void Check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const unsigned control = data[0];
  std::size_t limit = quire::store::TextBudget;
  std::string file;
  switch (control >> 6) {
    case 1:
      limit = 4096;
      break;
    case 2:
      limit = control & 0x1f;
      break;
    case 3:
      file.assign(Chunk - (control & 0x3f), 'a');
      break;
    default:
      break;
  }
  file.append(reinterpret_cast<const char*>(data) + 1, size - 1);

  const int fd = MemoryFile();
  Check(ftruncate(fd, 0) == 0);
  Check(pwrite(fd, file.data(), file.size(), 0) == static_cast<ssize_t>(file.size()));
  auto reader = quire::store::DataFileReader::Open("/proc/self/fd/" + std::to_string(fd));
  Check(reader.has_value());

  const Model whole = ModelLines(file);
  Check(reader->Form().byteOrderMark == whole.byteOrderMark);
  Check((reader->Form().lineEnds == quire::store::LineEnds::Lf) == whole.lineFeeds);
  const std::vector<ModelLine>& model = whole.lines;
  std::string line;
  std::size_t total = 0;
  for (std::size_t k = 0;; ++k) {
    Check(k <= file.size());  // every line but the last takes at least one byte more
    const bool read = reader->ReadLine(line, limit);
    if (k == model.size()) {
      Check(!read && reader->AtEnd());
      break;
    }
    if (model[k].text.size() > limit) {
      Check(!read && !reader->AtEnd() && !reader->ReadLine(line, limit));
      break;
    }
    Check(read && line == model[k].text);
    total += line.size();
    Check(total <= file.size());
    Check(line.find('\0') == std::string::npos && line.find('\x1a') == std::string::npos);
    for (std::size_t cr = line.find('\r'); cr != std::string::npos; cr = line.find('\r', cr + 1)) {
      Check(cr > 0 && line[cr - 1] == '\n');
    }
    // Looking ahead on some lines only: it must not change what follows.
    if ((k + control) % 2 == 1) {
      Check(reader->AtEnd() == model[k].atEndAfter);
    }
  }
  return 0;
}
