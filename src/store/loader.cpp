// The slot rules of a load, over a reader and a record store. The record
// being filled is the caller's counter; the slot and the carried line are
// working values of one load.
//
// Whether the load kept everything is judged on what it leaves behind: the
// lines it drops (past the hundredth record, or a record cut off by the end
// marker) and the rest of the file after the point where it stops. Those may
// hold blanks, line ends and one "}" (the end marker itself) and nothing
// else; the rest is looked through in pieces, never stored, with the safe
// point between them, so a huge tail costs no memory and keeps the keys live.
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

  Loaded Run() {
    record_ = 1;
    ReadRecords();
    if (cutByEndMarker_ && !file_.AtEnd()) {
      // The end step puts its markers over the end line and leaves the
      // record it ends uncounted.
      for (int slot = 1; slot <= slot_; ++slot) {
        Drop(records_.Line(record_, slot));
      }
    }
    const std::int16_t total = EndStep();
    if (kept_ && tailLeft_) {
      kept_ = RestIsBlank();
    }
    return {.totalRecords = total, .complete = kept_};
  }

 private:
  // Reads records until the data end; leaves slot_ at the slot being filled.
  void ReadRecords() {
    std::string line;
    for (;;) {
      Between();
      if (!file_.ReadLine(line)) {
        kept_ = kept_ && !file_.Failed();
        if (AtARecordBoundaryOfALineFeedFile() && !file_.Failed()) {
          endedAtBoundary_ = true;  // as if the written end followed
          return;
        }
        Fail(LoadFailure::ReadLine);
        return;
      }
      if (record_ > MaxRecords) {
        Drop(line);  // the line just read is dropped
        tailLeft_ = true;
        return;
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
    if (!Store(slot_, line)) {
      return Step::Stop;
    }
    if (Contains(line, FileEndMarker)) {
      cutByEndMarker_ = true;
      tailLeft_ = true;
      endedAtBoundary_ = AtARecordBoundaryOfALineFeedFile();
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
      Drop(line);  // the carried line is dropped
      return true;
    }
    if (!Store(1, line)) {
      return false;
    }
    slot_ = 2;
    return true;
  }

  // A file made on Unix ends its last line with a line feed and has no
  // empty line after its end marker, or no end marker at all: between two
  // records, its end is taken for the written form's end ("}" and an empty
  // line), so that it loads no extra record and no failure. A file with
  // carriage returns keeps the rules it was written for, and so does an
  // empty one.
  [[nodiscard]] bool AtARecordBoundaryOfALineFeedFile() const {
    return file_.Form().lineEnds == LineEnds::Lf && slot_ == 1 && !carryLine_ &&
           (record_ > 1 || cutByEndMarker_);
  }

  std::int16_t EndStep() {
    const bool noMoreData = file_.AtEnd() && !endedAtBoundary_;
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
    kept_ = false;
    Fail(LoadFailure::StoreLine);
    return false;
  }

  // Text the records will not hold: no loss when it is blank, or the one
  // end marker.
  void Drop(std::string_view text) { kept_ = kept_ && Blank(text); }

  bool Blank(std::string_view text) {
    return std::ranges::all_of(text, [this](char c) { return BlankByte(c); });
  }

  // Blanks, tabs, line ends, bytes 0, and the first "}".
  bool BlankByte(char c) {
    if (c == FileEndMarker.front() && endMarkerLeft_) {
      endMarkerLeft_ = false;
      return true;
    }
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
  }

  // Whether what follows the point where the load stopped is blank.
  bool RestIsBlank() {
    std::string_view piece;
    while (file_.ReadRest(piece)) {
      if (!Blank(piece)) {
        return false;
      }
      Between();
    }
    return !file_.Failed();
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
  bool kept_ = true;              // nothing the file held has been lost so far
  bool tailLeft_ = false;         // the load stopped before the end of the file
  bool cutByEndMarker_ = false;   // a line holding "}" ended the data
  bool endMarkerLeft_ = true;     // no "}" has been passed over yet
  bool endedAtBoundary_ = false;  // a line-feed file ended between two records
};

}  // namespace

Loaded LoadRecords(DataFileReader& file, RecordStore& records, std::int16_t& record,
                   const LoadHooks& hooks) {
  return Load(file, records, record, hooks).Run();
}

}  // namespace quire::store
