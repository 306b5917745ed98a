// The load's screen side: the record count on the status line while the
// file loads, the total after it, a load ended by the text budget, and what
// damaged files and awkward names come to: a load of what can be read, or
// the missing-file message and a fresh start, never a hang.
#include "startup/load_data_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/literals.hpp"
#include "support/scenario.hpp"
#include "support/unprivileged.hpp"

namespace quire::startup {
namespace {

namespace fs = std::filesystem;
namespace literal = testing::literal;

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
  EXPECT_FALSE(p.loader.complete);  // so F7 will not write over it
}

// The outcome a bad input is expected to have.
struct BadInput {
  std::string what;
  std::function<void(const Scenario&)> make;  // lays out the directory
  std::string typed;                          // the answer, without Enter
  int totalRecords;                           // -1: the missing-file message
  std::string row3;                           // the first line shown, when it loads
  std::string listed = {};                    // a text the listing shows, if any
};

// A one-record data file under `name`.
std::function<void(const Scenario&)> Named(std::string name) {
  return [name = std::move(name)](const Scenario& s) {
    s.file(name, Lines({"Named " + name.substr(0, 10), "~", "}", ""}));
  };
}

std::function<void(const Scenario&)> Holding(std::string bytes) {
  return [bytes = std::move(bytes)](const Scenario& s) { s.file("BAD.DB", bytes); };
}

std::vector<BadInput> BadInputs() {
  const std::string longName = std::string(250, 'n') + ".db";
  return {
      {"a file of NULs", Holding(std::string(std::size_t{1} << 20, '\0')), "bad", 1, ""},
      {"lone CRs", Holding("one\r~\rtwo\r~\r}\r\r"), "bad", 2, "one"},
      // No CR anywhere: a file made on Unix, its lines ended by line feeds,
      // and "}" as its last line, which ends the data as the written form's
      // end does.
      {"lone LFs", Holding("one\n~\ntwo\n~\n}\n"), "bad", 2, "one"},
      {"line feeds and a Ctrl-Z with a CR behind it", Holding("one\n~\n}\n\n\x1a\r\n"), "bad", 1,
       "one"},
      // One CR: the CR rules for the whole file, so the first line runs on
      // to it and holds "~".
      {"line feeds and one lone CR", Holding("one\n~\ntwo\r~\r}\r\r"), "bad", 2, ""},
      {"a byte-order mark only", Holding("\xEF\xBB\xBF"), "bad", 1, ""},
      {"a byte-order mark and CR LF", Holding("\xEF\xBB\xBF" + Lines({"one", "~", "}", ""})), "bad",
       1, "one"},
      {"Ctrl-Z in the middle", Holding(Lines({"one", "~"}) + "\x1a" + Lines({"two", "~", "}", ""})),
       "bad", 2, "one"},
      {"10,000 records", Holding(Records(10000) + Lines({"}", ""})), "bad", 100, "record 1"},
      {"a link to itself",
       [](const Scenario& s) { fs::create_symlink("BAD.DB", s.directory() / "BAD.DB"); }, "bad", -1,
       ""},
      // A full stop with nothing behind it: no extension, as F7 writes it.
      {"a name ending in a full stop", Named("FRIENDS"), "friends.", 1, "Named FRIENDS"},
      {"a name with blanks", Named("my cards.db"), "my cards.db", 1, "Named my cards",
       "my cards.db"},
      {"a name with quotes", Named("it's \"q\".db"), "it's \"q\".db", 1, "Named it's \"q\"",
       "it's \"q\".db"},
      {"a name with a leading dash", Named("-dash.db"), "-dash.db", 1, "Named -dash.db", "-dash"},
      // Typed in code page 437, found as UTF-8 on disk; the record, in
      // UTF-8 too, shows its letters.
      {"a UTF-8 name", Named("M\xC3\xBCller.db"), "m\x81ller.db", 1, "Named M\x81ller.",
       "M\x81ller"},
      // A name that is not UTF-8 is listed with "?" for its odd byte, and no
      // answer names it.
      {"a name that is not UTF-8", Named("caf\xE9.db"), "caf\x82.db", -1, "", "caf?"},
      {"a name of 253 bytes", Named(longName), longName, 1, "Named nnnnnnnnnn",
       longName.substr(0, 60)},
      // The answer stops at 255 characters; with ".DB " behind it, no file
      // can have that name.
      {"a name of more than 255 bytes", Named("short.db"), std::string(300, 'n'), -1, ""},
  };
}

TEST(LoadDataFile, BadFilesAndAwkwardNamesLoadOrAreMissing) {
  for (const BadInput& c : BadInputs()) {
    SCOPED_TRACE(c.what);
    Scenario s;
    c.make(s);
    if (!c.listed.empty()) {
      s.host.check([&] {
        bool listed = false;
        for (int row = 3; row <= 23; ++row) {
          listed = listed || s.row(row).find(c.listed) != std::string::npos;
        }
        EXPECT_TRUE(listed) << "the listing does not show " << c.listed;
      });
    }
    s.host.type(c.typed + "\r");
    if (c.totalRecords < 0) {
      s.host.check([&] {
        EXPECT_EQ(s.text(10, 18, 42), literal::MissingFile);
        EXPECT_EQ(s.text(12, 1, 57), literal::ContinueLine);
      });
      s.host.type("x");
      s.host.check([&] {
        EXPECT_EQ(s.starts(), 2);
        EXPECT_EQ(s.text(25, 1, 20), "DATA File to Load ? ");
      });
    } else {
      s.host.check([&] {
        EXPECT_EQ(s.starts(), 1);
        EXPECT_EQ(s.program->store.totalRecords, c.totalRecords);
        if (!c.row3.empty()) {
          EXPECT_EQ(s.text(3, 1, static_cast<int>(c.row3.size())), c.row3);
        }
        EXPECT_EQ(s.text(25, 1, 13), " ALL Records ");
      });
    }
    // The run ends waiting for a key: nothing hung on the way.
    EXPECT_EQ(s.run(), std::nullopt);
  }
}

TEST(LoadDataFile, AnUnreadableFileIsMissing) {
  // Root reads anything: the run is an ordinary user's.
  const testing::UnprivilegedRun run = testing::RunUnprivileged([] {
    std::string report;
    Scenario s;
    s.file("LOCKED.DB", Records(2) + Lines({"}", ""}));
    fs::permissions(s.directory() / "LOCKED.DB", fs::perms::none);
    s.host.type("locked\r");
    s.host.check([&] {
      if (s.text(10, 18, 42) != literal::MissingFile) {
        report += "row 10 shows \"" + s.text(10, 18, 42) + "\"; ";
      }
    });
    s.host.type("x");
    s.host.check([&] {
      if (s.starts() != 2 || s.text(25, 1, 20) != "DATA File to Load ? ") {
        report += "no fresh start: row 25 shows \"" + s.row(25) + "\"; ";
      }
    });
    if (s.run() != std::nullopt) {
      report += "the program ended; ";
    }
    return report;
  });
  if (!run.ran) {
    GTEST_SKIP() << run.report;
  }
  EXPECT_EQ(run.report, "");
}

}  // namespace
}  // namespace quire::startup
