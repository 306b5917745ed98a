// The slot rules of a load, over a reader and a record store. The record
// being filled is the caller's counter; the slot and the carried line are
// working values of one load.
#include "store/loader.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace quire::store {
namespace {

class Load {
 public:
  Load(DataFileReader& file, RecordStore& records, std::int16_t& record, const LoadHooks& hooks)
      : file_(file), records_(records), record_(record), hooks_(hooks) {}

  std::int16_t Run() {
    record_ = 1;
    ReadRecords();
    return EndStep();
  }

 private:
  // Reads records until the data end; leaves slot_ at the slot being filled.
  void ReadRecords() {
    std::string line;
    for (;;) {
      Between();
      if (!file_.ReadLine(line)) {
        Fail(LoadFailure::ReadLine);
        return;
      }
      if (record_ > MaxRecords) {
        return;  // the line just read is dropped
      }
      const Step step = slot_ <= LastFreeSlot ? FreeSlot(line) : FullRecord(line);
      if (step == Step::Stop) {
        return;
      }
      if (step == Step::RecordEnd && !RecordEnd(line)) {
        return;
      }
    }
  }

  enum class Step : std::uint8_t { NextLine, RecordEnd, Stop };

  // Slots 1 to 21 take the line as it comes.
  Step FreeSlot(const std::string& line) {
    if (!Store(slot_, line) || Contains(line, FileEndMarker)) {
      return Step::Stop;
    }
    if (Contains(line, RecordEndMarker)) {
      return Step::RecordEnd;
    }
    if (file_.AtEnd()) {
      return Step::Stop;
    }
    ++slot_;
    return Step::NextLine;
  }

  // Slot 22 takes a keyword line; otherwise, and in slot 23, the record
  // closes: on the line when it holds "~", else on a bare "~" with the line
  // carried into the next record.
  Step FullRecord(const std::string& line) {
    if (slot_ == KeywordSlot) {
      if (Contains(line, KeywordMarker)) {
        if (!Store(KeywordSlot, line)) {
          return Step::Stop;
        }
        slot_ = EndSlot;
        return Step::NextLine;
      }
      if (!Store(KeywordSlot, KeywordMarker)) {
        return Step::Stop;
      }
    }
    const bool closes = Contains(line, RecordEndMarker);
    if (!Store(closes ? slot_ : EndSlot, closes ? std::string_view(line) : RecordEndMarker)) {
      return Step::Stop;
    }
    carryLine_ = !closes;
    return Step::RecordEnd;
  }

  // Counts the record and opens the next, with the carried line (untested
  // for markers) as its first line. False when storing it failed.
  bool RecordEnd(const std::string& line) {
    if (hooks_.recordClosed) {
      hooks_.recordClosed(record_);
    }
    ++record_;
    slot_ = 1;
    if (!carryLine_) {
      return true;
    }
    carryLine_ = false;
    if (record_ > MaxRecords) {
      return true;  // the carried line is dropped
    }
    if (!Store(1, line)) {
      return false;
    }
    slot_ = 2;
    return true;
  }

  std::int16_t EndStep() {
    const bool noMoreData = file_.AtEnd();
    if (noMoreData) {
      ++slot_;
    }
    constexpr std::array<std::string_view, 3> Markers = {KeywordMarker, RecordEndMarker,
                                                         FileEndMarker};
    for (std::size_t k = 0; k < Markers.size(); ++k) {
      const int at = slot_ + static_cast<int>(k);
      if (at <= MaxLineSlots && record_ <= MaxRecords) {
        // A marker that finds the text memory used up is left out: the
        // readers stop at the end of the record's slots all the same.
        records_.SetLine(record_, at, Markers.at(k));
      }
    }
    if (noMoreData) {
      ++record_;
    }
    return static_cast<std::int16_t>(std::min<int>(record_ - 1, MaxRecords));
  }

  bool Store(int slot, std::string_view line) {
    if (records_.SetLine(record_, slot, line)) {
      return true;
    }
    Fail(LoadFailure::StoreLine);
    return false;
  }

  void Fail(LoadFailure failure) {
    if (hooks_.failed) {
      hooks_.failed(failure);
    }
  }

  void Between() {
    if (hooks_.betweenLines) {
      hooks_.betweenLines();
    }
  }

  DataFileReader& file_;
  RecordStore& records_;
  std::int16_t& record_;
  const LoadHooks& hooks_;
  int slot_ = 1;
  bool carryLine_ = false;
};

}  // namespace

std::int16_t LoadRecords(DataFileReader& file, RecordStore& records, std::int16_t& record,
                         const LoadHooks& hooks) {
  return Load(file, records, record, hooks).Run();
}

}  // namespace quire::store
