// The load's screen side: the record count on the status line while the
// file loads, the total after it, and a load ended by the text budget.
#include "startup/load_data_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/scenario.hpp"

namespace quire::startup {
namespace {

using testing::Lines;
using testing::Scenario;

std::string Records(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += Lines({"record " + std::to_string(i), "~"});
  }
  return text;
}

TEST(LoadDataFile, ShowsTheTotalOnTheStatusLine) {
  Scenario s;
  s.file("T.DB", Records(7) + Lines({"}", ""}));
  s.host.type("t\r");
  ASSERT_EQ(s.run(), std::nullopt);
  EXPECT_EQ(s.program->store.totalRecords, 7);
  EXPECT_EQ(s.program->store.hitCount, 0);
  EXPECT_TRUE(s.program->store.hits.Empty());
  EXPECT_EQ(s.program->store.records.Line(0, 10),
            "              ++++++++++++++++++++ NO RECORD ++++++++++++++++++++");
  EXPECT_EQ(s.text(1, 22, 36), "Total Records =");
  EXPECT_EQ(s.text(1, 38, 40), " 7 ");
}

TEST(LoadDataFile, CountsRecordsAtColumn38WhileLoading) {
  Scenario s;
  s.file("ADDR.DB", Records(100) + Lines({"}", ""}));
  s.host.type("\r");
  s.run();
  // Every screen shown during the load has an ascending count at column 38.
  int last = 0;
  int seen = 0;
  for (const console::Grid& screen : s.host.screens()) {
    if (testing::rowText(screen, 10, 18, 41) != "Loading Data File.......") {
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

TEST(LoadDataFile, LongLinesPastTheTextBudgetEndTheLoad) {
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
}  // namespace quire::startup
