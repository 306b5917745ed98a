// The writer's form of records: its exact bytes, and what the loader makes of
// them again, for the usual records and for each shape the format cannot
// carry.
#include "store/written_form.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/data_file.hpp"
#include "store/loader.hpp"
#include "support/files.hpp"
#include "support/scenario.hpp"

namespace quire::store {
namespace {

using testing::Lines;

struct Loaded {
  RecordStore records;
  std::int16_t total = 0;
};

void Load(const std::string& bytes, Loaded& into) {
  const testing::ScratchDirectory dir;
  testing::WriteBytes(dir.At("CARDS.DB"), bytes);
  auto reader = DataFileReader::Open(dir.At("CARDS.DB"));
  ASSERT_TRUE(reader);
  std::int16_t record = 0;
  into.total = LoadRecords(*reader, into.records, record, {});
}

TEST(WrittenForm, BytesOfTheRecordsInTheOrderGiven) {
  Loaded loaded;
  Load(Lines({"a", "{k", "`h", "", "x~y", "b", "~", "}", ""}), loaded);
  ASSERT_EQ(loaded.total, 2);
  const std::vector<std::int16_t> order = {2, 1, 2};
  EXPECT_EQ(WrittenBytes(loaded.records, order),
            "b\r\n~\r\na\r\n{k\r\n`h\r\n\r\nx~y\r\nb\r\n~\r\n}\r\n\r\n");
  EXPECT_EQ(WrittenBytes(loaded.records, {}), "}\r\n\r\n");
  // Slots up to the first holding "~"; all of them when none does (the
  // placeholder record 0); none outside the store.
  EXPECT_EQ(WrittenSlots(loaded.records, 1), 5);
  EXPECT_EQ(WrittenSlots(loaded.records, 0), MaxLineSlots);
  EXPECT_EQ(WrittenSlots(loaded.records, -1), 0);
  EXPECT_EQ(WrittenSlots(loaded.records, MaxRecords + 1), 0);
}

std::string LinesUpTo(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += "line " + std::to_string(i) + "\r\n";
  }
  return text;
}

struct ReadBackCase {
  std::string name;
  std::string file;  // loaded, then every record written and loaded again
  int total;         // records loaded from the file
  int totalAgain;    // records loaded from what was written
  bool alike;        // every record comes back as written
};

TEST(WrittenForm, ReadsBackAsWrittenExceptWhereTheFormatCannotCarryTheRecord) {
  const std::vector<ReadBackCase> cases = {
      {"usual records", Lines({"a", "{k", "~", "", "~", "}", ""}), 2, 2, true},
      {"23 slots with the end line last", LinesUpTo(21) + Lines({"{k", "z~", "}", ""}), 1, 1, true},
      {"a full record's carried line", LinesUpTo(22) + Lines({"~", "}", ""}), 2, 2, true},
      {"a record without an end line at the end of the file", "a\r\nb", 1, 1, true},
      {"keyword line holding \"~\" in slot 22",
       LinesUpTo(21) + Lines({"{k~", "next", "~", "}", ""}), 2, 2, false},
      // The rest cannot be carried either; each comes from a file that ends
      // without its usual form or from a carried line.
      {"\"}\" as the very last line", Lines({"a", "~"}) + "}", 2, 1, false},
      {"a carried line holding \"}\"", LinesUpTo(21) + Lines({"x}", "~", "b", "~", "}", ""}), 3, 1,
       false},
      {"a last line ending in a line feed", Lines({"a", "~"}) + "b\n", 2, 2, false},
      {"a keyword line in slot 22 as the last line", LinesUpTo(21) + "{k", 1, 1, false},
  };
  for (const ReadBackCase& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded first;
    Load(c.file, first);
    ASSERT_EQ(first.total, c.total);
    std::vector<std::int16_t> all;
    for (std::int16_t r = 1; r <= first.total; ++r) {
      all.push_back(r);
    }
    Loaded again;
    Load(WrittenBytes(first.records, all), again);
    EXPECT_EQ(again.total, c.totalAgain);
    // Alike: the written slots as they were, the slots behind them empty.
    bool alike = again.total == first.total;
    for (int r = 1; alike && r <= first.total; ++r) {
      const int written = WrittenSlots(first.records, r);
      for (int slot = 1; slot <= MaxLineSlots; ++slot) {
        const std::string& expected = slot <= written ? first.records.Line(r, slot) : "";
        alike = alike && again.records.Line(r, slot) == expected;
      }
    }
    EXPECT_EQ(alike, c.alike);
  }
}

}  // namespace
}  // namespace quire::store
