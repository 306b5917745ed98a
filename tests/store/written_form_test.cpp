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
  FileForm form;
};

void Load(const std::string& bytes, Loaded& into) {
  const testing::ScratchDirectory dir;
  testing::WriteBytes(dir.At("CARDS.DB"), bytes);
  auto reader = DataFileReader::Open(dir.At("CARDS.DB"));
  ASSERT_TRUE(reader);
  into.form = reader->Form();
  std::int16_t record = 0;
  into.total = LoadRecords(*reader, into.records, record, {}).totalRecords;
}

std::vector<std::int16_t> AllOf(const Loaded& loaded) {
  std::vector<std::int16_t> all;
  for (std::int16_t r = 1; r <= loaded.total; ++r) {
    all.push_back(r);
  }
  return all;
}

// A file in the usual form, written back whole in the form it was read in,
// is the same file: its line ends and its byte-order mark kept.
TEST(WrittenForm, AWellFormedFileComesBackByteForByte) {
  const std::string bom(ByteOrderMark);
  const std::vector<std::string> lines = {"Ann", "1 Road",   "{friend", "`hidden", "",
                                          "~",   "Bob \x81", "~",       "}",       ""};
  std::string crlf;
  std::string lf;
  for (const std::string& line : lines) {
    crlf += line + "\r\n";
    lf += line + "\n";
  }
  struct Case {
    std::string what;
    std::string bytes;
    FileForm form;
  };
  const std::vector<Case> cases = {
      {"CR LF", crlf, {.encoding = Encoding::Cp437, .lineEnds = LineEnds::CrLf}},
      {"line feeds", lf, {.encoding = Encoding::Cp437, .lineEnds = LineEnds::Lf}},
      {"line feeds behind a byte-order mark",
       bom + lf,
       {.encoding = Encoding::Cp437, .lineEnds = LineEnds::Lf, .byteOrderMark = true}},
      {"CR LF behind a byte-order mark",
       bom + crlf,
       {.encoding = Encoding::Cp437, .lineEnds = LineEnds::CrLf, .byteOrderMark = true}},
      {"no records, line feeds", "}\n\n", {.encoding = Encoding::Cp437, .lineEnds = LineEnds::Lf}},
      {"no records, a byte-order mark and CR LF",
       bom + "}\r\n\r\n",
       {.encoding = Encoding::Cp437, .lineEnds = LineEnds::CrLf, .byteOrderMark = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded loaded;
    Load(c.bytes, loaded);
    EXPECT_EQ(loaded.form, c.form);
    EXPECT_EQ(WrittenBytes(loaded.records, AllOf(loaded), loaded.form), c.bytes);
  }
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

// "line 1" to "line <count>", each as a line of text.
std::vector<std::string> LineTexts(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) {
    lines.push_back("line " + std::to_string(i));
  }
  return lines;
}

std::vector<std::string> Join(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// The lines as a file holds them, each ended by CR LF.
std::string AsFile(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r\n";
  }
  return text;
}

using Record = std::vector<std::string>;  // its lines from slot 1

struct ReadBackCase {
  std::string name;
  std::string file;             // loaded, then every record written
  std::vector<Record> written;  // the records as the writer puts them down
  std::vector<Record> again;    // the records loaded from what was written
};

// Each record's slots hold its lines and nothing after them.
void ExpectRecords(const RecordStore& records, std::int16_t total,
                   const std::vector<Record>& expected) {
  ASSERT_EQ(total, static_cast<int>(expected.size()));
  for (std::size_t r = 0; r < expected.size(); ++r) {
    for (int slot = 1; slot <= MaxLineSlots; ++slot) {
      const auto index = static_cast<std::size_t>(slot - 1);
      const std::string wanted = index < expected[r].size() ? expected[r][index] : "";
      EXPECT_EQ(records.Line(static_cast<int>(r) + 1, slot), wanted)
          << "record " << r + 1 << " slot " << slot;
    }
  }
}

// A record whose first line begins with the byte-order mark's bytes, written
// first into a file without a mark: read back, they are taken for the mark.
TEST(WrittenForm, MarkBytesAtTheStartOfAFileReadBackAsTheMark) {
  const std::string bom(ByteOrderMark);
  Loaded first;
  Load("a\n~\n" + bom + "b\n~\n}\n\n", first);
  ASSERT_FALSE(first.form.byteOrderMark);
  const std::vector<std::int16_t> order = {2, 1};
  const std::string written = WrittenBytes(first.records, order, first.form);
  EXPECT_EQ(written, bom + "b\n~\na\n~\n}\n\n");
  Loaded again;
  Load(written, again);
  EXPECT_TRUE(again.form.byteOrderMark);
  EXPECT_EQ(again.records.Line(1, 1), "b");
}

TEST(WrittenForm, ReadsBackAsWrittenExceptWhereTheFormatCannotCarryTheRecord) {
  const std::vector<std::string> lines21 = LineTexts(21);
  const std::vector<ReadBackCase> cases = {
      {"usual records",
       Lines({"a", "{k", "~", "", "~", "}", ""}),
       {{"a", "{k", "~"}, {"", "~"}},
       {{"a", "{k", "~"}, {"", "~"}}},
      {"23 slots with the end line last",
       AsFile(Join(lines21, {"{k", "z~", "}", ""})),
       {Join(lines21, {"{k", "z~"})},
       {Join(lines21, {"{k", "z~"})}},
      // The 22nd line holds no "{": the bare markers close the record and
      // the line opens the next.
      {"a full record's carried line",
       AsFile(Join(LineTexts(22), {"~", "}", ""})),
       {Join(lines21, {"{", "~"}), {"line 22", "~"}},
       {Join(lines21, {"{", "~"}), {"line 22", "~"}}},
      // The end step closes the record with its markers.
      {"a record without an end line at the end of the file",
       "a\r\nb",
       {{"a", "b", "{", "~"}},
       {{"a", "b", "{", "~"}}},
      // Written up to the keyword line, whose "~" a load does not close the
      // record at: the next line read back takes slot 23.
      {"keyword line holding \"~\" in slot 22",
       AsFile(Join(lines21, {"{k~", "next", "~", "}", ""})),
       {Join(lines21, {"{k~"}), {"next", "~"}},
       {Join(lines21, {"{k~", "~"}), {"next", "~"}}},
      // The rest cannot be carried either; each comes from a file that ends
      // without its usual form or from a carried line.
      {"\"}\" as the very last line",
       Lines({"a", "~"}) + "}",
       {{"a", "~"}, {"}", "{", "~"}},
       {{"a", "~"}}},
      {"a carried line holding \"}\"",
       AsFile(Join(lines21, {"x}", "~", "b", "~", "}", ""})),
       {Join(lines21, {"{", "~"}), {"x}", "~"}, {"b", "~"}},
       {Join(lines21, {"{", "~"})}},
      // A line feed is text where lines end in CR LF, and so is a CR right
      // behind it: the written line end joins the next line on.
      {"a last line ending in a line feed",
       Lines({"a", "~"}) + "b\n",
       {{"a", "~"}, {"b\n", "{", "~"}},
       {{"a", "~"}, {"b\n\r\n{", "~"}}},
      // No "~" in the 23 slots: all are written, the empty 23rd too.
      {"a keyword line in slot 22 as the last line",
       AsFile(lines21) + "{k",
       {Join(lines21, {"{k", ""})},
       {Join(lines21, {"{k", "~"})}},
  };
  for (const ReadBackCase& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded first;
    Load(c.file, first);
    const std::vector<std::int16_t> all = AllOf(first);
    std::string expected;
    for (const Record& record : c.written) {
      expected += AsFile(record);
    }
    expected += "}\r\n\r\n";
    const std::string written = WrittenBytes(first.records, all);
    EXPECT_EQ(written, expected);
    Loaded again;
    Load(written, again);
    ExpectRecords(again.records, again.total, c.again);
  }
}

}  // namespace
}  // namespace quire::store
