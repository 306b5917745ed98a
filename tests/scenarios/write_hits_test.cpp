// F7: writing the hits, or every record when there are none, to a new data
// file. The file is replaced whole or not at all: whatever fails or is
// abandoned, the old file is as it was and no temporary is left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/output_file.hpp"
#include "support/files.hpp"
#include "support/scenario.hpp"
#include "support/unprivileged.hpp"

namespace quire {
namespace {

using testing::Enter;
using testing::Esc;
using testing::F;
using testing::Lines;
using testing::ReadBytes;
using testing::Scenario;
using testing::Snapshot;
using Call = testing::FaultyCalls::Call;
using files::PosixOutputFiles;

std::string Cards() {
  return Lines({"Alpha Smith", "{friend", "`gate 1984", "", "~", "Bravo Jones", "~",
                "Charlie Brown", "12 High St", "~", "}", ""});
}

// Loads the cards, makes `hits` the hit list as a search would leave it and
// opens the viewer on it.
void OpenHits(Scenario& s, const std::vector<std::int16_t>& hits) {
  s.file("ADDR.DB", Cards());
  s.host.key(Enter).check([&s, hits] { testing::SetHits(*s.program, hits); });
  s.host.key(F(5));
}

TEST(WriteHits, WritesTheHitsInHitListOrderAndTheyLoadBack) {
  Scenario s;
  OpenHits(s, {3, 1});
  s.host.key(F(7)).type("out.db\r");
  s.host.check([&] {
    EXPECT_EQ(ReadBytes(s.directory() / "OUT.DB"),
              "Charlie Brown\r\n12 High St\r\n~\r\nAlpha Smith\r\n{friend\r\n`gate 1984\r\n\r\n"
              "~\r\n}\r\n\r\n");
    // The viewer opens on the hits, which are as they were.
    EXPECT_EQ(s.program->store.hitCount, 2);
    EXPECT_EQ(s.text(25, 1, 14), "Show Records -");
    EXPECT_EQ(s.text(25, 74, 76), " 1 ");
  });
  s.host.key(F(2)).type("out.db\r");
  s.host.check([&] {
    const Program& p = *s.program;
    EXPECT_EQ(p.store.totalRecords, 2);
    EXPECT_EQ(p.store.records.Line(1, 1), "Charlie Brown");
    EXPECT_EQ(p.store.records.Line(2, 1), "Alpha Smith");
    EXPECT_EQ(p.store.records.Line(2, 4), "");
    EXPECT_EQ(p.store.records.Line(2, 5), "~");
  });
  s.run();
}

TEST(WriteHits, WithNoHitsEveryRecordIsWrittenAndTheListReadsEmptyAgain) {
  Scenario s;
  OpenHits(s, {});
  s.host.key(F(7)).type("all\r");
  s.host.check([&] {
    EXPECT_EQ(ReadBytes(s.directory() / "ALL"),
              "Alpha Smith\r\n{friend\r\n`gate 1984\r\n\r\n~\r\nBravo Jones\r\n~\r\n"
              "Charlie Brown\r\n12 High St\r\n~\r\n}\r\n\r\n");
    const Program& p = *s.program;
    EXPECT_EQ(p.store.hits.At(1), 0);
    EXPECT_EQ(p.store.hits.At(2), 2);
    EXPECT_EQ(p.store.hits.At(3), 3);
    EXPECT_EQ(p.viewer.viewMode, ViewMode::AllView);
    EXPECT_EQ(s.text(25, 1, 13), " ALL Records ");
  });
  s.run();
}

TEST(WriteHits, NothingToWriteIsJustTheEndMarker) {
  struct Case {
    const char* name;
    std::string data;
    std::vector<std::int16_t> hits;
    int removedTo;  // hitCount after the hits were set, as a removal leaves it
  };
  const std::vector<Case> cases = {
      {"no records", Lines({"}", "x", ""}), {}, -1},
      {"hit count 0 with slot 1 still set", Cards(), {2}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.file("ADDR.DB", c.data);
    s.host.key(Enter).check([&] {
      Program& p = *s.program;
      int slot = 1;
      for (const std::int16_t record : c.hits) {
        p.store.hits.Set(slot++, record);
      }
      if (c.removedTo >= 0) {
        p.store.hitCount = static_cast<std::int16_t>(c.removedTo);
      }
    });
    s.host.key(F(7)).type("e.db\r");
    s.host.check([&] {
      EXPECT_EQ(ReadBytes(s.directory() / "E.DB"), "}\r\n\r\n");
      EXPECT_EQ(s.program->store.hits.At(1), 0);
    });
    s.run();
  }
}

TEST(WriteHits, ScreensOfTheQuestionAndTheWriting) {
  Scenario s;
  OpenHits(s, {2});
  s.file("OTHER.DB", "");
  s.host.key(F(7));
  s.host.check([&] {
    // The listing of "*.DB" from row 4, in the viewer's text colour.
    EXPECT_EQ(s.text(5, 1, 36), "ADDR    .DB       OTHER   .DB       ");
    EXPECT_EQ(s.cell(5, 1).foreground, 10);
    EXPECT_EQ(s.row(25), std::string("Input NEW FILENAME  ? ") + std::string(58, ' '));
  });
  s.host.type("new.db\r");
  // A keystroke of no meaning, typed as soon as the model shows the first
  // record being written; the model is kept at that moment.
  console::Grid writing;
  s.host.type("z", s.modelShows(25, "NEW.DB", &writing));
  s.run();
  EXPECT_EQ(testing::rowText(writing, 25, 1, 17), "WRITING .......  ");
  EXPECT_EQ(testing::rowText(writing, 25, 18, 23), "NEW.DB");
  EXPECT_EQ(writing.at(25, 18).foreground, 13);
  EXPECT_EQ(testing::rowText(writing, 25, 58, 73), "Search Record No");
  EXPECT_EQ(testing::rowText(writing, 25, 74, 76), " 1 ");
  EXPECT_EQ(testing::rowText(writing, 5), std::string(80, ' '));  // rows 3 to 23 cleared
}

TEST(WriteHits, AnEmptyAnswerWritesNothing) {
  Scenario s;
  OpenHits(s, {1});
  s.host.key(F(7));
  s.host.check([&] { EXPECT_EQ(s.text(25, 1, 18), "Input NEW FILENAME"); });
  s.host.type("   \r");
  s.host.check([&] {
    EXPECT_EQ(s.text(25, 1, 14), "Show Records -");
    EXPECT_EQ(Snapshot(s.directory()).size(), 1U);
  });
  s.run();
}

TEST(WriteHits, AnExistingFileIsReplacedAndALinkKeepsPointingAtIt) {
  Scenario s;
  OpenHits(s, {2});
  s.file("REAL.DB", "old\r\n");
  std::filesystem::create_symlink("REAL.DB", s.directory() / "LINK.DB");
  s.host.key(F(7)).type("link.db\r");
  s.host.check([&] {
    EXPECT_EQ(ReadBytes(s.directory() / "REAL.DB"), "Bravo Jones\r\n~\r\n}\r\n\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(s.directory() / "LINK.DB"));
  });
  s.run();
}

TEST(WriteHits, ReplacingTheLoadedFileLeavesTheRecordsShownAlone) {
  Scenario s;
  OpenHits(s, {3});
  s.host.key(F(7)).type("addr.db\r");
  s.host.check([&] {
    EXPECT_EQ(ReadBytes(s.directory() / "ADDR.DB"),
              "Charlie Brown\r\n12 High St\r\n~\r\n}\r\n\r\n");
    EXPECT_EQ(Snapshot(s.directory()).size(), 1U) << "a temporary was left behind";
    const Program& p = *s.program;
    EXPECT_EQ(p.store.totalRecords, 3);
    EXPECT_EQ(p.store.records.Line(1, 1), "Alpha Smith");
    EXPECT_EQ(p.store.records.Line(2, 1), "Bravo Jones");
    EXPECT_EQ(p.store.records.Line(3, 2), "12 High St");
    EXPECT_EQ(s.text(3, 1, 13), "Charlie Brown");
  });
  s.run();
}

// A load that kept less than the file held: F7 refuses to put its records
// over that file, by whatever name it is reached, as it refuses a file it
// cannot create; the file stays byte for byte.
TEST(WriteHits, NoWriteOverTheLoadedFileWhenItsLoadKeptLess) {
  const std::string data = Lines({"Alpha", "~", "}", "notes behind the end"});
  struct Case {
    std::string what;
    std::string typed;
  };
  const std::vector<Case> cases = {
      {"its own name", "addr.db"},
      {"another case", "Addr.Db"},
      {"a link to it", "link.db"},
      {"another link of it", "hard.db"},
      {"a path through another directory", "sub/../addr.db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.file("ADDR.DB", data);
    std::filesystem::create_symlink("ADDR.DB", s.directory() / "LINK.DB");
    std::filesystem::create_hard_link(s.directory() / "ADDR.DB", s.directory() / "HARD.DB");
    std::filesystem::create_directory(s.directory() / "sub");
    s.host.key(Enter);
    const testing::DirectorySnapshot before = Snapshot(s.directory());
    s.host.key(F(7)).type(c.typed + "\r");
    s.host.check([&] {
      EXPECT_EQ(s.text(10, 18, 38), "ERROR in Line  17065 ");
      EXPECT_EQ(ReadBytes(s.directory() / "ADDR.DB"), data);
      EXPECT_EQ(Snapshot(s.directory()), before);
    });
    s.host.type("x");
    s.host.check([&] { EXPECT_EQ(s.text(25, 1, 13), " ALL Records "); });
    s.run();
  }
}

// The written file takes the loaded file's form: its line ends, and its
// byte-order mark. Written back whole, a file in the usual form is the same
// file.
TEST(WriteHits, TheWrittenFileTakesTheLoadedFilesForm) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string what;
    std::string data;
    std::string secondOnly;  // the file F7 writes with record 2 the one hit
  };
  const std::vector<Case> cases = {
      {"CR LF", Lines({"Ann", "~", "Bob", "`x", "~", "}", ""}), "Bob\r\n`x\r\n~\r\n}\r\n\r\n"},
      {"line feeds", "Ann\n~\nBob\n`x\n~\n}\n\n", "Bob\n`x\n~\n}\n\n"},
      {"line feeds behind a byte-order mark", bom + "Ann\n~\nBob\n`x\n~\n}\n\n",
       bom + "Bob\n`x\n~\n}\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.file("ADDR.DB", c.data);
    s.host.key(Enter);
    s.host.key(F(7)).type("all.db\r");
    s.host.check([&] {
      EXPECT_EQ(ReadBytes(s.directory() / "ALL.DB"), c.data);
      testing::SetHits(*s.program, {2});
    });
    // Cards deleted the usual way: the rest written over the loaded file.
    s.host.key(F(7)).type("addr.db\r");
    s.host.check([&] { EXPECT_EQ(ReadBytes(s.directory() / "ADDR.DB"), c.secondOnly); });
    s.run();
  }
}

// As in 8.3 names, a full stop with nothing after it means no extension:
// F7 and F2 agree on which file "friends." is.
TEST(WriteHits, ANameEndingInAFullStopHasNoExtension) {
  Scenario s;
  OpenHits(s, {2});
  s.host.key(F(7)).type("friends.\r");
  s.host.check([&] {
    EXPECT_EQ(ReadBytes(s.directory() / "FRIENDS"), "Bravo Jones\r\n~\r\n}\r\n\r\n");
    EXPECT_FALSE(std::filesystem::exists(s.directory() / "FRIENDS."));
  });
  s.host.key(F(2)).type("friends.\r");
  s.host.check([&] {
    EXPECT_EQ(s.program->store.totalRecords, 1);
    EXPECT_EQ(s.program->store.records.Line(1, 1), "Bravo Jones");
  });
  s.run();
}

// Records that pass the output buffer: the second record's line does not
// fit behind the first, so the buffer goes to the disk while records are
// still being written.
std::string TwoRecordsOverTheBuffer() {
  const std::string line(PosixOutputFiles::DefaultBufferSize / 2 + 1, 'r');
  return Lines({line, "~", line, "~", "}", ""});
}

// One record whose written form ("line", CR LF, "~", CR LF) fills the
// output buffer to its last byte: the end marker is the first write that
// does not fit.
std::string ARecordFillingTheBuffer() {
  return Lines({std::string(PosixOutputFiles::DefaultBufferSize - 5, 'f'), "~", "}", ""});
}

// Each failing step: its place in the message, the old file untouched, no
// temporary left, and after a key the viewer. The records reach the disk
// before the end marker does, so a write that fails is reported at the
// bytes it carried, wherever the buffer happened to end.
TEST(WriteHits, FailuresKeepTheOldFileAndGoOnAtTheViewer) {
  struct Case {
    const char* name;
    Call call;
    int nth;
    std::string data;  // the loaded file, all of it written; empty: three cards, two hits
    const char* message;
  };
  const std::vector<Case> cases = {
      // ENOSPC throughout: a full disk at each step.
      {"creating", Call::Create, 1, "", "ERROR in Line  17065 "},
      {"a record line past the buffer", Call::Write, 1, TwoRecordsOverTheBuffer(),
       "ERROR in Line  17220 "},
      {"records still buffered", Call::Write, 1, "", "ERROR in Line  17220 "},
      {"records filling the buffer", Call::Write, 1, ARecordFillingTheBuffer(),
       "ERROR in Line  17220 "},
      {"the end marker", Call::Write, 2, "", "ERROR in Line  17400 "},
      {"the end marker behind a full buffer", Call::Write, 2, ARecordFillingTheBuffer(),
       "ERROR in Line  17400 "},
      {"syncing", Call::Fsync, 1, "", "ERROR in Line  17410 "},
      {"renaming", Call::Rename, 1, "", "ERROR in Line  17410 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    if (c.data.empty()) {
      OpenHits(s, {1, 3});
    } else {
      s.file("ADDR.DB", c.data);
      s.host.key(Enter);
    }
    s.file("OUT.DB", "old bytes\r\n");
    const testing::DirectorySnapshot before = Snapshot(s.directory());
    s.host.check([&] { s.calls.FailAt(c.call, c.nth, ENOSPC); });
    s.host.key(F(7)).type("out.db\r");
    s.host.check([&] {
      EXPECT_EQ(s.text(10, 18, 17 + static_cast<int>(std::string_view(c.message).size())),
                c.message);
      EXPECT_EQ(s.text(12, 1, 57), "+++++++++++++++ Press Any Key To Continue +++++++++++++++");
      EXPECT_EQ(Snapshot(s.directory()), before);
    });
    s.host.type("x");
    s.host.check([&] {
      EXPECT_EQ(s.text(25, 74, 76), " 1 ");
      EXPECT_EQ(Snapshot(s.directory()), before);
    });
    s.run();
  }
}

// A disk that really runs full: the old file as it was, no temporary, and
// the message of the bytes that met the full disk, whatever the buffer held.
TEST(WriteHits, AFullDiskKeepsTheOldFile) {
  struct Case {
    const char* name;
    // The loaded file, from the bytes the disk still has free.
    std::function<std::string(std::size_t room)> data;
    int records;
    const char* message;
  };
  // Three records of 30,000 bytes fill the 64 KiB disk but not the output
  // buffer; three of 400 KiB pass both.
  const std::string small(30000, 'w');
  const std::string large(std::size_t{400} << 10, 'w');
  const std::vector<Case> cases = {
      {"more than the buffer holds",
       [&](std::size_t) {
         return Lines({large, "~", large, "~", large, "~", "}", ""});
       },
       3, "ERROR in Line  17220 "},
      {"less than the buffer holds",
       [&](std::size_t) {
         return Lines({small, "~", small, "~", small, "~", "}", ""});
       },
       3, "ERROR in Line  17220 "},
      // One record whose written form ("line", CR LF, "~", CR LF) takes the
      // last free byte: only the end marker finds no room.
      {"room for the records only",
       [](std::size_t room) {
         return Lines({std::string(room - 5, 'w'), "~", "}", ""});
       },
       1, "ERROR in Line  17400 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    const std::filesystem::path disk = s.directory() / "DISK";
    std::filesystem::create_directory(disk);
    const testing::SmallDisk tiny(disk);
    if (!tiny.mounted()) {
      GTEST_SKIP() << tiny.why();
    }
    testing::WriteBytes(disk / "OUT.DB", "old bytes\r\n}\r\n\r\n");
    struct statvfs space {};
    ASSERT_EQ(statvfs(disk.c_str(), &space), 0);
    s.file("ADDR.DB", c.data(space.f_bavail * space.f_bsize));
    const testing::DirectorySnapshot before = Snapshot(disk);
    s.host.key(Enter);
    s.host.key(F(7)).type("disk/out.db\r");
    s.host.check([&] {
      EXPECT_EQ(s.text(10, 18, 38), c.message);
      EXPECT_EQ(s.text(12, 1, 57), "+++++++++++++++ Press Any Key To Continue +++++++++++++++");
      EXPECT_EQ(Snapshot(disk), before);
    });
    s.host.type("x");
    s.host.check([&] {
      EXPECT_EQ(s.text(25, 74, 76), " 1 ");
      EXPECT_EQ(s.program->store.totalRecords, c.records);
      EXPECT_EQ(Snapshot(disk), before);
    });
    s.run();
  }
}

// A new file in a directory the user may not write to, and a read-only
// file in a writable one: nothing is created, the old file stays.
TEST(WriteHits, AReadOnlyPlaceIsNotWritten) {
  // Root writes regardless of permissions: the run is an ordinary user's.
  const testing::UnprivilegedRun run = testing::RunUnprivileged([] {
    std::string report;
    for (const char* answer : {"ro/new.db", "locked.db"}) {
      Scenario s;
      const std::filesystem::path ro = s.directory() / "RO";
      std::filesystem::create_directory(ro);
      testing::WriteBytes(ro / "OLD.DB", "old bytes\r\n");
      s.file("LOCKED.DB", "old bytes\r\n");
      s.file("ADDR.DB", Cards());
      chmod((s.directory() / "LOCKED.DB").c_str(), 0444);
      chmod(ro.c_str(), 0555);
      const testing::DirectorySnapshot before = Snapshot(s.directory());
      const testing::DirectorySnapshot beforeRo = Snapshot(ro);
      s.host.key(Enter);
      s.host.key(F(7)).type(std::string(answer) + "\r");
      s.host.check([&] {
        if (s.text(10, 18, 38) != "ERROR in Line  17065 ") {
          report += std::string(answer) + ": row 10 shows \"" + s.text(10, 18, 38) + "\"; ";
        }
      });
      s.host.type("x");
      s.host.check([&] {
        if (s.text(25, 1, 13) != " ALL Records ") {
          report += std::string(answer) + ": no viewer after the key; ";
        }
      });
      s.run();
      if (Snapshot(s.directory()) != before || Snapshot(ro) != beforeRo) {
        report += std::string(answer) + ": the directory changed; ";
      }
      chmod(ro.c_str(), 0755);  // for the clean-up
    }
    return report;
  });
  if (!run.ran) {
    GTEST_SKIP() << run.report;
  }
  EXPECT_EQ(run.report, "");
}

TEST(WriteHits, ATargetThatIsNotARegularFileIsNotCreated) {
  Scenario s;
  OpenHits(s, {1});
  std::filesystem::create_directory(s.directory() / "SUB.DB");
  const testing::DirectorySnapshot before = Snapshot(s.directory());
  s.host.key(F(7)).type("sub.db\r");
  s.host.check([&] {
    EXPECT_EQ(s.text(10, 18, 38), "ERROR in Line  17065 ");
    EXPECT_EQ(Snapshot(s.directory()), before);
  });
  s.host.type("x");
  s.run();
}

TEST(WriteHits, AWriteAbandonedByAKeyLeavesTheOldFile) {
  Scenario s;
  OpenHits(s, {1, 2, 3});
  s.file("OUT.DB", "old bytes\r\n");
  const testing::DirectorySnapshot before = Snapshot(s.directory());
  s.host.key(F(7)).type("out.db\r");
  // Esc while the records are written: the command prompt, nothing written.
  s.host.key(Esc, s.modelShows(25, "OUT.DB"));
  s.host.check([&] {
    EXPECT_EQ(s.text(25, 1, 9), "Command ?");
    EXPECT_EQ(Snapshot(s.directory()), before);
  });
  s.run();
}

TEST(WriteHits, NoDataFilesToListShowsTheMessageAndAsksAllTheSame) {
  Scenario s;
  s.file("CARDS.TXT", Cards());
  s.host.type("cards.txt\r");
  s.host.key(F(7));
  s.host.check([&] {
    EXPECT_EQ(s.text(10, 18, 42), " Cant Find Data File     ");
    EXPECT_EQ(s.cell(10, 19).foreground, 13);
    EXPECT_EQ(s.text(25, 1, 18), "Input NEW FILENAME");
  });
  s.host.type("n.db\r");
  s.host.check([&] { EXPECT_TRUE(ReadBytes(s.directory() / "N.DB").has_value()); });
  s.run();
}

}  // namespace
}  // namespace quire
