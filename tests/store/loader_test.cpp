// The loader's slot rules and end step, one small data file per rule, loaded
// through the real start-up question.
#include "store/loader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/literals.hpp"
#include "support/scenario.hpp"

namespace quire::store {
namespace {

namespace literal = testing::literal;

using testing::Lines;
using testing::Scenario;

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

const std::string TwentyOne = TwentyOneLines();

std::vector<LoadCase> Cases() {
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
      {"line feeds only: one line", "a\nb\n}\nc\n", 1, {{1, 1, "a\nb\n}\nc\n"}, {1, 2, "{"}}},
      {"NUL dropped, Ctrl-Z ends the file",
       std::string("a\0b\r\n~\r\n\x1a}\r\n", 12),
       2,
       {{1, 1, "ab"}, {2, 1, ""}, {2, 2, "{"}}},
      {"empty file", "", 1, {{1, 1, ""}, {1, 2, "{"}, {1, 3, "~"}, {1, 4, "}"}}},
  };
}

TEST(Loader, SlotRulesAndEndStep) {
  for (const LoadCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.file("T.DB", c.bytes);
    s.host.type("t\r");
    ASSERT_EQ(s.run(), std::nullopt);
    const Program& p = *s.program;
    EXPECT_EQ(p.store.totalRecords, c.totalRecords);
    EXPECT_EQ(p.store.hitCount, 0);
    EXPECT_TRUE(p.store.hits.Empty());
    for (const Slot& slot : c.slots) {
      EXPECT_EQ(p.store.records.Line(slot.record, slot.slot), slot.text)
          << "record " << slot.record << " slot " << slot.slot;
    }
    EXPECT_EQ(p.store.records.Line(0, 10), literal::NoRecordBanner);
    // The viewer opens on all records; the status line shows the total.
    EXPECT_EQ(s.text(1, 22, 36), "Total Records =");
    const std::string count = console::NumberText(c.totalRecords) + " ";
    EXPECT_EQ(s.text(1, 38, 37 + static_cast<int>(count.size())), count);
  }
}

TEST(Loader, CountsRecordsAtColumn38WhileLoading) {
  Scenario s;
  s.file("ADDR.DB", Records(100) + Lines({"}", ""}));
  s.host.type("\r");
  s.run();
  // Every screen shown during the load has an ascending count at column 38.
  int last = 0;
  int seen = 0;
  for (const console::Grid& screen : s.host.screens()) {
    if (testing::rowText(screen, 10, 18, 41) != literal::Loading) {
      continue;
    }
    const std::string count = testing::rowText(screen, 1, 38, 42);
    if (count.find_first_not_of(' ') == std::string::npos) {
      continue;
    }
    const int n = std::stoi(count);
    EXPECT_GE(n, last);
    last = n;
    ++seen;
    EXPECT_EQ(screen.at(1, 39).foreground, 13);
  }
  EXPECT_GT(seen, 0);
  EXPECT_EQ(s.program->store.totalRecords, 100);
}

TEST(Loader, LongLinesPastTheTextBudgetEndTheLoad) {
  Scenario s;
  // Three lines of 30 MiB: the third passes the 64 MiB budget when stored.
  const std::string line(std::size_t{30} << 20, 'x');
  s.file("BIG.DB", line + "\r\n" + line + "\r\n" + line + "\r\n~\r\n");
  s.host.type("big\r");
  s.run();
  const Program& p = *s.program;
  EXPECT_EQ(p.store.records.Line(1, 1).size(), line.size());
  EXPECT_EQ(p.store.records.Line(1, 2).size(), line.size());
  EXPECT_EQ(p.store.records.Line(1, 3), "{");  // the end step's markers, right behind
  EXPECT_EQ(p.store.totalRecords, 0);
}

}  // namespace
}  // namespace quire::store
