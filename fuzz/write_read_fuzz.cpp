// Fuzzes the writer's form against the loader: a store, once written, loads
// back as the records that were written. The store is whatever the loader
// makes of the input (so every shape a loaded store can take comes up), and
// the records written are its hits or all of it, as the writer takes them.
//
// Input: a form byte (bit 0: every carriage return taken out of the file,
// which makes it a line-feed file; bit 1: a byte-order mark put in front),
// then a byte n, then n bytes choosing hits (none: every record, as with an
// empty hit list), then the data file. The records are written in the form
// the load found, as F7 writes them; the written bytes are loaded again, in
// the same form, and each record compared slot by slot with the one written.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/data_file.hpp"
#include "store/loader.hpp"
#include "store/record_store.hpp"
#include "store/written_form.hpp"

namespace {

using quire::store::MaxLineSlots;
using quire::store::MaxRecords;
using quire::store::RecordStore;

void Check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

struct Loaded {
  std::unique_ptr<RecordStore> records = std::make_unique<RecordStore>();
  std::int16_t total = 0;
  bool failed = false;
  bool complete = false;
  quire::store::FileForm form;
};

// Loads `bytes` through a real (memory) file, as the program loads a data file.
Loaded Load(std::string_view bytes) {
  static const int fd = memfd_create("write_read_fuzz", MFD_CLOEXEC);
  Check(fd >= 0);
  Check(ftruncate(fd, 0) == 0);
  Check(pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
  auto reader = quire::store::DataFileReader::Open("/proc/self/fd/" + std::to_string(fd));
  Check(reader.has_value());
  Loaded loaded;
  std::int16_t record = 0;
  quire::store::LoadHooks hooks;
  hooks.failed = [&loaded](quire::store::LoadFailure) { loaded.failed = true; };
  loaded.form = reader->Form();
  const quire::store::Loaded result =
      quire::store::LoadRecords(*reader, *loaded.records, record, hooks);
  loaded.total = result.totalRecords;
  loaded.complete = result.complete;
  return loaded;
}

// How much of a written record reads back alike: its first `slots` slots,
// and all of it (and so the records after it) only when `whole`. The format
// cannot carry five shapes, each of which a load can make (the fifth, a
// first written line that begins with the byte-order mark's bytes in a file
// written without one, is left before the second load):
// - a keyword line holding "~" in slot 22: it ends the written record, but
//   the loader does not close a record there;
// - a line holding "}" in slots 1 to 21 (the last line of a file, or a line
//   carried over from a full record): read back, it ends the data;
// - a line ending in a line feed (the last line of a CR LF file without a
//   line end): the written line end is read as part of it;
// - a record with no "~" in its 23 slots (a keyword line in slot 22 as the
//   last line of a file): its empty slot 23 is written and read as a line
//   that does not fit, which the loader closes with a bare "~".
struct Carried {
  int slots;
  bool whole;
};

Carried CarriedSlots(const RecordStore& records, int record) {
  namespace store = quire::store;
  const int written = store::WrittenSlots(records, record);
  for (int slot = 1; slot <= written; ++slot) {
    const std::string& line = records.Line(record, slot);
    if (line.ends_with('\n') ||
        (slot <= store::LastFreeSlot && store::Contains(line, store::FileEndMarker))) {
      return {slot - 1, false};
    }
  }
  const std::string& last = records.Line(record, written);
  if (written == store::KeywordSlot && store::Contains(last, store::KeywordMarker)) {
    return {written, false};
  }
  if (written == store::EndSlot && !store::Contains(last, store::RecordEndMarker)) {
    return {written - 1, false};
  }
  return {written, true};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace store = quire::store;
  if (size < 2) {
    return 0;
  }
  const bool lineFeeds = (data[0] & 1U) != 0;
  const bool byteOrderMark = (data[0] & 2U) != 0;
  const std::size_t choices =
      std::min({std::size_t{data[1]}, static_cast<std::size_t>(MaxRecords), size - 2});
  std::string file(byteOrderMark ? store::ByteOrderMark : std::string_view());
  file.append(reinterpret_cast<const char*>(data) + 2 + choices, size - 2 - choices);
  if (lineFeeds) {
    std::erase(file, '\r');
  }

  const Loaded first = Load(file);
  Check(first.total >= 0 && first.total <= MaxRecords);
  Check(!lineFeeds || first.form.lineEnds == store::LineEnds::Lf);
  Check(!byteOrderMark || first.form.byteOrderMark);
  std::vector<std::int16_t> order;
  for (std::size_t k = 0; k < choices && first.total > 0; ++k) {
    order.push_back(static_cast<std::int16_t>(1 + data[2 + k] % first.total));
  }
  if (order.empty()) {
    for (std::int16_t r = 1; r <= first.total; ++r) {
      order.push_back(r);
    }
  }

  const std::string bytes = store::WrittenBytes(*first.records, order, first.form);
  Check(bytes.starts_with(store::Preamble(first.form)));
  Check(bytes.ends_with(store::EndOfData(first.form)));
  if (!first.form.byteOrderMark && bytes.starts_with(store::ByteOrderMark)) {
    return 0;  // the first line written begins with the mark's bytes: read as a mark
  }
  const Loaded second = Load(bytes);
  Check(second.form == first.form);

  for (std::size_t k = 0; k < order.size(); ++k) {
    const int from = order[k];
    const int to = static_cast<int>(k) + 1;
    const int written = quire::store::WrittenSlots(*first.records, from);
    const Carried carried = CarriedSlots(*first.records, from);
    for (int slot = 1; slot <= (carried.whole ? MaxLineSlots : carried.slots); ++slot) {
      const std::string& expected = slot <= written ? first.records->Line(from, slot) : "";
      Check(second.records->Line(to, slot) == expected);
    }
    if (!carried.whole) {
      return 0;  // what follows is read out of step
    }
  }
  Check(!second.failed);
  Check(second.complete);
  Check(second.total == static_cast<std::int16_t>(order.size()));
  return 0;
}
