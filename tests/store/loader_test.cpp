// The loader's slot rules and end step, one small data file per rule, read
// straight into a record store: no screen and no program state.
#include "store/loader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/scenario.hpp"

namespace quire::store {
namespace {

using testing::Lines;

// A data file with exactly these bytes, in a scratch directory of its own.
class TempFile {
 public:
  explicit TempFile(std::string_view bytes) { testing::WriteBytes(path(), bytes); }
  [[nodiscard]] std::filesystem::path path() const { return directory_.At("DATA.DB"); }

 private:
  testing::ScratchDirectory directory_{"quire-loader"};
};

struct Slot {
  int record;
  int slot;
  std::string text;
};

struct LoadCase {
  std::string name;
  std::string bytes;
  int totalRecords;
  std::vector<Slot> slots;
};

// Lines "line 1" to "line 21", each with its line end.
std::string TwentyOneLines() {
  std::string text;
  for (int i = 1; i <= 21; ++i) {
    text += "line " + std::to_string(i) + "\r\n";
  }
  return text;
}

std::string Records(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += Lines({"record " + std::to_string(i), "~"});
  }
  return text;
}

std::vector<LoadCase> Cases() {
  const std::string TwentyOne = TwentyOneLines();
  return {
      {"written form",
       Lines({"a", "~", "b", "~", "}", ""}),
       2,
       {{1, 1, "a"}, {1, 2, "~"}, {2, 2, "~"}, {3, 1, "{"}, {3, 2, "~"}, {3, 3, "}"}}},
      {"file end as the very last line",
       Lines({"a", "~", "}"}),
       2,
       {{2, 1, "}"}, {2, 2, "{"}, {2, 3, "~"}, {2, 4, "}"}}},
      {"unclosed last record, no file end",
       "a\r\nb",
       1,
       {{1, 1, "a"}, {1, 2, "b"}, {1, 3, "{"}, {1, 4, "~"}, {1, 5, "}"}}},
      {"record end as the very last line",
       Lines({"a", "~"}),
       2,
       {{2, 1, ""}, {2, 2, "{"}, {2, 3, "~"}, {2, 4, "}"}}},
      {"file end first", Lines({"}", "x"}), 0, {{1, 1, "{"}, {1, 2, "~"}, {1, 3, "}"}}},
      {"file end inside a record with more lines",
       Lines({"a", "x}x", "b"}),
       0,
       {{1, 1, "a"}, {1, 2, "{"}, {1, 3, "~"}, {1, 4, "}"}}},
      {"more than 100 records",
       Records(101) + Lines({"}", ""}),
       100,
       {{100, 1, "record 100"}, {100, 2, "~"}, {100, 3, ""}}},
      {"keyword line in slot 22, end line in 23",
       TwentyOne + Lines({"{kw", "end ~", "next", "~", "}", ""}),
       2,
       {{1, 21, "line 21"}, {1, 22, "{kw"}, {1, 23, "end ~"}, {2, 1, "next"}}},
      {"keyword line in slot 22, 23rd line carried",
       TwentyOne + Lines({"{kw", "carried", "~", "}", ""}),
       2,
       {{1, 22, "{kw"}, {1, 23, "~"}, {2, 1, "carried"}, {2, 2, "~"}}},
      {"22nd line without a keyword is carried",
       TwentyOne + Lines({"carried", "~", "}", ""}),
       2,
       {{1, 22, "{"}, {1, 23, "~"}, {2, 1, "carried"}, {2, 2, "~"}}},
      {"22nd line holding the end marker closes",
       TwentyOne + Lines({"fin~", "next", "~", "}", ""}),
       2,
       {{1, 22, "fin~"}, {1, 23, ""}, {2, 1, "next"}}},
      {"a carried file end does not end the data",
       TwentyOne + Lines({"}", "z", "~", "}", ""}),
       2,
       {{2, 1, "}"}, {2, 2, "z"}, {2, 3, "~"}, {3, 1, "{"}}},
      {"line feeds only end lines",
       "a\n~\nb\n~\n}\n\n",
       2,
       {{1, 1, "a"}, {1, 2, "~"}, {2, 1, "b"}, {3, 1, "{"}, {3, 2, "~"}, {3, 3, "}"}}},
      {"a byte-order mark is not part of the first line",
       "\xEF\xBB\xBF" + Lines({"a", "~", "}", ""}),
       1,
       {{1, 1, "a"}, {1, 2, "~"}}},
      {"NUL dropped, Ctrl-Z ends the file",
       std::string("a\0b\r\n~\r\n\x1a}\r\n", 12),
       2,
       {{1, 1, "ab"}, {2, 1, ""}, {2, 2, "{"}}},
      {"empty file", "", 1, {{1, 1, ""}, {1, 2, "{"}, {1, 3, "~"}, {1, 4, "}"}}},
      // Bad input: what a damaged or foreign file loads as.
      {"a file of NULs, read as an empty one",
       std::string(std::size_t{256} << 10, '\0'),
       1,
       {{1, 1, ""}, {1, 2, "{"}, {1, 3, "~"}, {1, 4, "}"}}},
      {"lone CRs end lines as CR LF does",
       "a\r~\rb\r~\r}\r\r",
       2,
       {{1, 1, "a"}, {1, 2, "~"}, {2, 1, "b"}, {2, 2, "~"}, {3, 1, "{"}}},
      {"mixed CR LF and LF: a lone LF is text",
       "a\r\nb\n~\r\n}\r\n\r\n",
       1,
       {{1, 1, "a"}, {1, 2, "b\n~"}, {2, 1, "{"}}},
      {"line feeds and one CR: the CR rules throughout",
       "a\n~\nb\r~\r}\r\r",
       2,
       {{1, 1, "a\n~\nb"}, {2, 1, "~"}, {3, 1, "{"}}},
      {"line feeds only, a CR after the Ctrl-Z",
       "a\n~\n\x1a\r\n",
       1,
       {{1, 1, "a"}, {1, 2, "~"}, {2, 1, "{"}, {2, 2, "~"}, {2, 3, "}"}}},
      // A file made on Unix ends its data between two records as the
      // written form does, whether "}" ends its last line or nothing does.
      {"line feeds, \"}\" as the very last line",
       "a\n~\nb\n~\n}\n",
       2,
       {{2, 1, "b"}, {3, 1, "{"}, {3, 2, "~"}, {3, 3, "}"}}},
      {"line feeds, \"}\" without a line end",
       "a\n~\n}",
       1,
       {{2, 1, "{"}, {2, 2, "~"}, {2, 3, "}"}}},
      {"line feeds, no end marker",
       "a\n~\nb\n~\n",
       2,
       {{2, 1, "b"}, {3, 1, "{"}, {3, 2, "~"}, {3, 3, "}"}}},
      {"line feeds, the last record unclosed: it counts, as with CR LF",
       "a\n~\nb\n",
       2,
       {{2, 1, "b"}, {2, 2, "{"}, {2, 3, "~"}, {2, 4, "}"}}},
      {"line feeds, \"}\" in the middle of the last record: it counts, as with CR LF",
       "a\n~\nb\nc}\n",
       2,
       {{2, 1, "b"}, {2, 2, "c}"}, {2, 3, "{"}}},
      {"CR LF, \"}\" as the very last line: one extra record, as ever",
       "a\r\n~\r\n}\r\n",
       2,
       {{2, 1, "}"}, {2, 2, "{"}, {2, 3, "~"}, {2, 4, "}"}}},
      {"a byte-order mark only", "\xEF\xBB\xBF", 1, {{1, 1, ""}, {1, 2, "{"}}},
      {"Ctrl-Z in the middle of a record ends the data there",
       Lines({"a", "~"}) + "b\x1a" + Lines({"", "~", "c", "~", "}", ""}),
       2,
       {{2, 1, "b"}, {2, 2, "{"}, {2, 3, "~"}, {2, 4, "}"}, {3, 1, ""}}},
      {"10,000 records: the first 100 load",
       Records(10000) + Lines({"}", ""}),
       100,
       {{1, 1, "record 1"}, {100, 1, "record 100"}, {100, 2, "~"}, {100, 3, ""}}},
  };
}

// Where a line holding "}" stands decides whether it ends the data (slots 1
// to 21), is taken as a record's keyword line (slot 22, when it holds "{"
// too) or is carried into the next record untested (slot 22 otherwise, and
// slot 23). Each case puts it at one slot of record 2, at the start, in the
// middle or at the end of its line, with more lines after it.
TEST(Loader, FileEndMarkerInEveryPosition) {
  for (int slot = 1; slot <= EndSlot; ++slot) {
    for (const std::string marked : {"}x", "x}x", "x}", "}"}) {
      // In slot 22 the line holds "{" as well, once, so that both readings
      // of that slot are met.
      for (const bool keyword : {false, true}) {
        if (keyword && slot != KeywordSlot) {
          continue;
        }
        const std::string line = keyword ? "{" + marked : marked;
        SCOPED_TRACE("slot " + std::to_string(slot) + " line \"" + line + "\"");
        std::string bytes = Lines({"first", "~"});
        for (int filler = 1; filler < slot; ++filler) {
          // Slot 22 before the marked line in slot 23 is a keyword line.
          bytes += Lines({filler == KeywordSlot ? "{kw" : "f" + std::to_string(filler)});
        }
        bytes += Lines({line, "more", "~", "}", ""});
        const TempFile file(bytes);
        auto reader = DataFileReader::Open(file.path());
        ASSERT_TRUE(reader);
        RecordStore records;
        std::int16_t record = 0;
        const std::int16_t total = LoadRecords(*reader, records, record, {}).totalRecords;

        EXPECT_EQ(records.Line(1, 1), "first");
        if (slot <= LastFreeSlot) {
          // The data end here: the line gives way to the end markers and
          // the record is not counted.
          EXPECT_EQ(total, 1);
          EXPECT_EQ(records.Line(2, slot), "{");
          EXPECT_EQ(records.Line(2, slot + 1), "~");
          EXPECT_EQ(records.Line(2, slot + 2), "}");
          EXPECT_EQ(records.Line(3, 1), "");
        } else if (keyword) {
          // Kept as the keyword line; "more" is carried past slot 23.
          EXPECT_EQ(total, 3);
          EXPECT_EQ(records.Line(2, KeywordSlot), line);
          EXPECT_EQ(records.Line(2, EndSlot), "~");
          EXPECT_EQ(records.Line(3, 1), "more");
          EXPECT_EQ(records.Line(3, 2), "~");
          EXPECT_EQ(records.Line(4, 1), "{");
        } else {
          // Carried into record 3 as its first line, untested.
          EXPECT_EQ(total, 3);
          EXPECT_EQ(records.Line(2, EndSlot), "~");
          EXPECT_EQ(records.Line(3, 1), line);
          EXPECT_EQ(records.Line(3, 2), "more");
          EXPECT_EQ(records.Line(3, 3), "~");
          EXPECT_EQ(records.Line(4, 1), "{");
        }
      }
    }
  }
}

// Slot 22 takes any line that holds "{", wherever it stands in the line;
// the 23rd line then closes the record and, holding no "~", opens the next.
// A line without "{" is carried instead, with the bare markers closing the
// full record.
TEST(Loader, SlotTwentyTwoTakesALineHoldingTheKeywordMarkerAnywhere) {
  struct Case {
    std::string line;  // the 22nd line, followed by "carried" and "~"
    std::string slot22;
    std::vector<std::string> record2;
  };
  const std::vector<Case> cases = {
      {"{at the start", "{at the start", {"carried", "~"}},
      {"in the {middle", "in the {middle", {"carried", "~"}},
      {"at the end {", "at the end {", {"carried", "~"}},
      {"{", "{", {"carried", "~"}},
      {"no marker", "{", {"no marker", "carried", "~"}},
      {"[other] (brackets)", "{", {"[other] (brackets)", "carried", "~"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const TempFile file(TwentyOneLines() + Lines({c.line, "carried", "~", "}", ""}));
    auto reader = DataFileReader::Open(file.path());
    ASSERT_TRUE(reader);
    RecordStore records;
    std::int16_t record = 0;
    EXPECT_EQ(LoadRecords(*reader, records, record, {}).totalRecords, 2);
    EXPECT_EQ(records.Line(1, LastFreeSlot), "line 21");
    EXPECT_EQ(records.Line(1, KeywordSlot), c.slot22);
    EXPECT_EQ(records.Line(1, EndSlot), "~");
    for (std::size_t i = 0; i < c.record2.size(); ++i) {
      EXPECT_EQ(records.Line(2, static_cast<int>(i) + 1), c.record2[i])
          << "record 2, line " << i + 1;
    }
    EXPECT_EQ(records.Line(2, static_cast<int>(c.record2.size()) + 1), "");
    EXPECT_EQ(records.Line(3, 1), "{");  // the end step's markers
  }
}

TEST(Loader, SlotRulesAndEndStep) {
  for (const LoadCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const TempFile file(c.bytes);
    auto reader = DataFileReader::Open(file.path());
    ASSERT_TRUE(reader);
    RecordStore records;
    std::int16_t record = 0;
    std::vector<int> closed;
    int betweenLines = 0;
    const LoadHooks hooks{.betweenLines = [&] { ++betweenLines; },
                          .recordClosed = [&](int r) { closed.push_back(r); },
                          .failed = nullptr};
    const std::int16_t total = LoadRecords(*reader, records, record, hooks).totalRecords;
    EXPECT_EQ(total, c.totalRecords);
    for (const Slot& slot : c.slots) {
      EXPECT_EQ(records.Line(slot.record, slot.slot), slot.text)
          << "record " << slot.record << " slot " << slot.slot;
    }
    // Records are counted as they close, in order.
    for (std::size_t i = 0; i < closed.size(); ++i) {
      EXPECT_EQ(closed[i], static_cast<int>(i) + 1);
    }
    EXPECT_GT(betweenLines, 0);
  }
}

// Whether a load kept all the file held: what it drops and what follows the
// point where it stops may be blanks, line ends and the one end marker.
TEST(Loader, TellsWhetherItKeptAllTheFileHeld) {
  struct Case {
    std::string what;
    std::string bytes;
    bool complete;
  };
  const std::string carriedPastTheLast =
      Records(99) + TwentyOneLines() + Lines({"carried", "~", "}", ""});
  const std::vector<Case> cases = {
      {"the written form", Lines({"a", "~", "}", ""}), true},
      {"the written form with line feeds", "a\n~\n}\n\n", true},
      {"no end marker", "a\r\nb", true},
      {"the end marker as the last line", "a\r\n~\r\n}", true},
      {"a record the end marker ends as the last line", "a\r\n~\r\nb\r\nx}", true},
      {"blank lines, then a Ctrl-Z and text",
       Lines({"a", "~", "}", "", "  \t", ""}) + "\x1a" + "notes\r\n", true},
      {"blank lines before the end marker", Lines({"a", "~", "", " ", "}", ""}), true},
      {"blanks around the end marker", Lines({"a", "~", " } ", ""}), true},
      {"a line after the end marker", Lines({"a", "~", "}", "notes"}), false},
      {"text far behind the end marker",
       Lines({"a", "~", "}"}) + std::string(std::size_t{200} << 10, '\n') + "x", false},
      {"a second end marker", Lines({"a", "~", "}", "}"}), false},
      {"text on the end marker's line", Lines({"a", "~", "} end", ""}), false},
      {"a record cut by the end marker", Lines({"a", "~", "b", "x}x", ""}), false},
      {"the end marker first, text after", Lines({"}", "x"}), false},
      {"100 records and the end", Records(100) + Lines({"}", ""}), true},
      {"100 records and blank lines", Records(100) + Lines({"", ""}), true},
      {"101 records", Records(101) + Lines({"}", ""}), false},
      {"a line carried past the 100th record", carriedPastTheLast, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFile file(c.bytes);
    auto reader = DataFileReader::Open(file.path());
    ASSERT_TRUE(reader);
    RecordStore records;
    std::int16_t record = 0;
    int safePoints = 0;
    const LoadHooks hooks{
        .betweenLines = [&] { ++safePoints; }, .recordClosed = nullptr, .failed = nullptr};
    EXPECT_EQ(LoadRecords(*reader, records, record, hooks).complete, c.complete);
    EXPECT_GT(safePoints, 0);
  }
}

// A huge rest after the end marker is looked through a piece at a time,
// with the safe point between the pieces: a key can still abandon the load.
TEST(Loader, LookingThroughTheRestReachesSafePoints) {
  const TempFile file(Lines({"a", "~", "}"}) + std::string(std::size_t{1} << 20, ' '));
  auto reader = DataFileReader::Open(file.path());
  ASSERT_TRUE(reader);
  RecordStore records;
  std::int16_t record = 0;
  int safePoints = 0;
  const LoadHooks hooks{
      .betweenLines = [&] { ++safePoints; }, .recordClosed = nullptr, .failed = nullptr};
  EXPECT_TRUE(LoadRecords(*reader, records, record, hooks).complete);
  EXPECT_GE(safePoints, 3 + 16);  // three lines, and 1 MiB in pieces of 64 KiB
}

TEST(Loader, FailuresAreReportedAndTheLoadEndsWithWhatItHas) {
  // A last line "~" with no "}": the read behind it fails.
  const TempFile noEnd(Lines({"a", "~"}));
  auto reader = DataFileReader::Open(noEnd.path());
  ASSERT_TRUE(reader);
  RecordStore records;
  std::int16_t record = 0;
  std::vector<LoadFailure> failures;
  const LoadHooks hooks{.betweenLines = nullptr,
                        .recordClosed = nullptr,
                        .failed = [&](LoadFailure f) { failures.push_back(f); }};
  EXPECT_EQ(LoadRecords(*reader, records, record, hooks).totalRecords, 2);
  EXPECT_EQ(failures, std::vector<LoadFailure>{LoadFailure::ReadLine});
  EXPECT_EQ(records.Line(2, 1), "");
  EXPECT_EQ(records.Line(2, 2), "{");
}

TEST(Loader, AnAbandonedLoadLeavesItsCountAndWhatItStored) {
  const TempFile file(Lines({"a", "~", "b", "~", "c", "~", "}", ""}));
  auto reader = DataFileReader::Open(file.path());
  ASSERT_TRUE(reader);
  RecordStore records;
  std::int16_t record = 0;
  struct Abandoned {};
  const LoadHooks hooks{.betweenLines = nullptr,
                        .recordClosed =
                            [](int r) {
                              if (r == 2) {
                                throw Abandoned{};
                              }
                            },
                        .failed = nullptr};
  EXPECT_THROW(LoadRecords(*reader, records, record, hooks), Abandoned);
  EXPECT_EQ(record, 2);
  EXPECT_EQ(records.Line(2, 1), "b");
  EXPECT_EQ(records.Line(3, 1), "");
}

}  // namespace
}  // namespace quire::store
