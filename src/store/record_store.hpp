// The loaded records and the hit list: a fixed grid of 101 records by 24
// line slots, each a byte string in code page 437 exactly as read, and 101
// hit slots holding record numbers. Record 0 is the placeholder shown where a
// position names no record. The grid's size never changes; what it holds is
// bounded by the text budget of a load.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quire::store {

inline constexpr int MaxRecords = 100;
inline constexpr int MaxLineSlots = 23;
inline constexpr std::string_view RecordEndMarker = "~";
inline constexpr std::string_view FileEndMarker = "}";
inline constexpr std::string_view KeywordMarker = "{";
inline constexpr std::string_view HiddenMarker = "`";
inline constexpr std::string_view NoRecordBanner =
    "              ++++++++++++++++++++ NO RECORD ++++++++++++++++++++";
inline constexpr int NoRecordSlot = 10;

inline bool Contains(std::string_view line, std::string_view marker) {
  return line.find(marker) != std::string_view::npos;
}
inline bool StartsWith(std::string_view line, std::string_view marker) {
  return line.substr(0, marker.size()) == marker;
}

// The lines a record shows (on the viewer's page, and in `quire --query`'s
// text): slot 1 up to the first line holding "~", never slot 23, that line
// itself not shown; of those, every line but the keyword lines (starting
// with "{") and the hidden ones (starting with "`").
inline bool EndsShownLines(int slot, std::string_view line) {
  return Contains(line, RecordEndMarker) || slot >= MaxLineSlots;
}
inline bool IsKeywordLine(std::string_view line) {
  return StartsWith(line, KeywordMarker);
}
inline bool IsShownLine(std::string_view line) {
  return !IsKeywordLine(line) && !StartsWith(line, HiddenMarker);
}

class RecordStore {
 public:
  // The line of record r (0..MaxRecords), slot s (0..MaxLineSlots). The
  // reference holds until the next SetLine() or Reset(): take it again after
  // anything that may load.
  [[nodiscard]] const std::string& Line(int record, int slot) const {
    const std::size_t index = Index(record, slot);
    return index < lines_.size() ? lines_[index] : EmptyLine();
  }
  // Stores a line; false when the text budget would be passed, or the memory
  // will not hold it (nothing stored).
  bool SetLine(int record, int slot, std::string_view text);
  // Every line empty, the text budget whole again.
  void Reset();

 private:
  static constexpr std::size_t Slots =
      static_cast<std::size_t>(MaxRecords + 1) * static_cast<std::size_t>(MaxLineSlots + 1);
  // The place of a line in `lines_`; std::out_of_range outside the grid.
  static std::size_t Index(int record, int slot);
  static const std::string& EmptyLine();
  // The grid in record order, as far as lines have been stored: slots past
  // the end are empty. It is reserved whole at the first store, so a line
  // never moves once stored; a store that was never loaded costs no memory.
  std::vector<std::string> lines_;
  std::size_t textBytes_ = 0;
};

// Record numbers in slots 0..MaxRecords; empty exactly when slot 1 holds 0.
class HitList {
 public:
  [[nodiscard]] std::int16_t At(int slot) const {
    return slots_.at(static_cast<std::size_t>(slot));
  }
  void Set(int slot, std::int16_t record) { slots_.at(static_cast<std::size_t>(slot)) = record; }
  [[nodiscard]] bool Empty() const { return slots_[1] == 0; }
  void Reset() { slots_.fill(0); }

 private:
  std::array<std::int16_t, MaxRecords + 1> slots_{};
};

}  // namespace quire::store
