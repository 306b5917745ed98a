// The atomic output file against a real directory: the bytes and mode a new
// or replaced file gets, that every failing step (made to fail by the faulty
// system calls) leaves the directory exactly as it was, which targets are
// refused before anything is written, how links are followed, and how few
// system calls a whole data file costs.
#include "files/output_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "support/faulty_calls.hpp"
#include "support/files.hpp"
#include "support/unprivileged.hpp"

namespace quire::files {
namespace {

namespace fs = std::filesystem;
using testing::FaultyCalls;
using testing::NobodyId;
using testing::ReadBytes;
using testing::ScratchDirectory;
using testing::Snapshot;
using testing::WriteBytes;
using Call = FaultyCalls::Call;

bool RunningAsRoot() {
  return geteuid() == 0;
}

mode_t ModeOf(const fs::path& file) {
  struct stat status {};
  EXPECT_EQ(lstat(file.c_str(), &status), 0) << file;
  return status.st_mode & 07777;
}

// Sets the umask for one scope.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(umask(mask)) {}
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;
  Umask(Umask&&) = delete;
  Umask& operator=(Umask&&) = delete;
  ~Umask() { umask(old_); }

 private:
  mode_t old_;
};

// Begin, each piece, Commit; true when all went through.
bool WriteFile(OutputFiles& files, const fs::path& target, const std::vector<std::string>& pieces) {
  const auto file = files.Create();
  if (!file->Begin(target)) {
    return false;
  }
  for (const std::string& piece : pieces) {
    if (!file->Write(piece)) {
      return false;
    }
  }
  return file->Commit();
}

// A full data file: 100 records of 23 lines of 255 characters.
std::vector<std::string> LargestDataFile() {
  std::vector<std::string> lines;
  for (int record = 0; record < 100; ++record) {
    for (int line = 0; line < 23; ++line) {
      lines.push_back(std::string(255, static_cast<char>('A' + (record + line) % 26)) + "\r\n");
    }
  }
  lines.emplace_back("}\r\n\r\n");
  return lines;
}

std::string Joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const std::string& piece : pieces) {
    all += piece;
  }
  return all;
}

TEST(OutputFile, NewFileHasTheBytesAndTheModeTheUmaskLeaves) {
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    const ScratchDirectory dir;
    const Umask scoped(mask);
    PosixOutputFiles files;
    ASSERT_TRUE(WriteFile(files, dir.At("NEW.DB"), {"A\r\n~\r\n", "}\r\n\r\n"}));
    EXPECT_EQ(ReadBytes(dir.At("NEW.DB")), "A\r\n~\r\n}\r\n\r\n");
    EXPECT_EQ(ModeOf(dir.At("NEW.DB")), 0666 & ~mask);
    EXPECT_EQ(Snapshot(dir.path()).size(), 1U) << "a temporary was left behind";
  }
}

TEST(OutputFile, ReplacedFileKeepsItsModeAndOwner) {
  const ScratchDirectory dir;
  const Umask scoped(022);
  WriteBytes(dir.At("OLD.DB"), "old bytes, longer than the new ones\r\n");
  ASSERT_EQ(chmod(dir.At("OLD.DB").c_str(), 0604), 0);
  const bool chowned = RunningAsRoot() && chown(dir.At("OLD.DB").c_str(), 1234, 5678) == 0;

  PosixOutputFiles files;
  ASSERT_TRUE(WriteFile(files, dir.At("OLD.DB"), {"new\r\n"}));

  EXPECT_EQ(ReadBytes(dir.At("OLD.DB")), "new\r\n");
  const testing::DirectorySnapshot after = Snapshot(dir.path());
  ASSERT_EQ(after.size(), 1U);
  EXPECT_EQ(after.at("OLD.DB").mode, 0604U);
  if (chowned) {
    EXPECT_EQ(after.at("OLD.DB").owner, 1234U);
    EXPECT_EQ(after.at("OLD.DB").group, 5678U);
  }
}

struct FaultCase {
  std::string what;
  Call call;
  int nth;
  int error;
  std::size_t bufferSize;  // small buffers make Write itself reach the disk
  OutputStep step;
};

// Where each injected fault surfaces when writing three pieces of 10 bytes.
std::vector<FaultCase> FaultCases() {
  constexpr std::size_t Big = PosixOutputFiles::DefaultBufferSize;
  return {
      {"creating the temporary", Call::Create, 1, EROFS, Big, OutputStep::Create},
      {"directory full", Call::Create, 1, ENOSPC, Big, OutputStep::Create},
      {"first write from a full buffer", Call::Write, 1, ENOSPC, 16, OutputStep::Write},
      {"later write from a full buffer", Call::Write, 2, ENOSPC, 16, OutputStep::Write},
      {"buffered bytes at commit", Call::Write, 1, ENOSPC, Big, OutputStep::Flush},
      {"last bytes at commit", Call::Write, 3, EIO, 16, OutputStep::Flush},
      {"syncing the temporary", Call::Fsync, 1, EIO, Big, OutputStep::Sync},
      {"naming the unnamed temporary", Call::Link, 1, ENOSPC, Big, OutputStep::Rename},
      {"closing the temporary", Call::Close, 1, EIO, Big, OutputStep::Close},
      {"renaming over the target", Call::Rename, 1, EXDEV, Big, OutputStep::Rename},
  };
}

// Runs the write and returns the step of the call that reported failure.
std::optional<OutputStep> WriteThreePieces(OutputFile& file, const fs::path& target) {
  if (!file.Begin(target)) {
    return OutputStep::Create;
  }
  for (int piece = 0; piece < 3; ++piece) {
    if (!file.Write("0123456789")) {
      return OutputStep::Write;
    }
  }
  if (!file.Commit()) {
    return OutputStep::Flush;  // some step of closing; Failure() says which
  }
  return std::nullopt;
}

TEST(OutputFile, EveryFailingStepLeavesTheDirectoryAsItWas) {
  for (const bool replacing : {true, false}) {
    for (const FaultCase& c : FaultCases()) {
      SCOPED_TRACE(c.what + (replacing ? ", replacing a file" : ", new file"));
      const ScratchDirectory dir;
      if (replacing) {
        WriteBytes(dir.At("HITS.DB"), "the old file\r\n}\r\n\r\n");
        ASSERT_EQ(chmod(dir.At("HITS.DB").c_str(), 0640), 0);
      }
      const auto before = Snapshot(dir.path());
      FaultyCalls calls;
      calls.FailAt(c.call, c.nth, c.error);
      PosixOutputFiles files(calls, c.bufferSize);
      const auto file = files.Create();

      const std::optional<OutputStep> failedAt = WriteThreePieces(*file, dir.At("HITS.DB"));

      ASSERT_TRUE(failedAt.has_value());
      const OutputStep reportedBy = c.step == OutputStep::Create  ? OutputStep::Create
                                    : c.step == OutputStep::Write ? OutputStep::Write
                                                                  : OutputStep::Flush;
      EXPECT_EQ(*failedAt, reportedBy);
      EXPECT_EQ(file->Failure(), (OutputFailure{c.step, c.error}));
      EXPECT_EQ(Snapshot(dir.path()), before);
      EXPECT_FALSE(file->Write("more")) << "a failed file takes no more bytes";
      EXPECT_FALSE(file->Commit());
      EXPECT_EQ(file->Failure(), (OutputFailure{c.step, c.error})) << "the first failure stays";
    }
  }
}

TEST(OutputFile, FailingDirectorySyncReportsButTheNewFileStands) {
  const ScratchDirectory dir;
  WriteBytes(dir.At("HITS.DB"), "old");
  FaultyCalls calls;
  calls.FailAt(Call::Fsync, 2, EIO);  // the first one syncs the temporary
  PosixOutputFiles files(calls);
  const auto file = files.Create();
  ASSERT_TRUE(file->Begin(dir.At("HITS.DB")));
  ASSERT_TRUE(file->Write("new"));

  EXPECT_FALSE(file->Commit());

  EXPECT_EQ(file->Failure(), (OutputFailure{OutputStep::SyncDirectory, EIO}));
  const auto after = Snapshot(dir.path());
  ASSERT_EQ(after.size(), 1U);
  EXPECT_EQ(after.at("HITS.DB").content, "new");
}

// The two kinds of temporary: unnamed where the file system has them, so
// that the directory never shows it; a hidden name where it has none.
struct TemporaryKind {
  const char* name;
  int unnamedRefusal;  // what the file system says to an unnamed file; 0: it takes one
  std::size_t entriesWhileWriting;
};
constexpr std::array<TemporaryKind, 2> TemporaryKinds = {{
    {"unnamed", 0, 1},
    {"named, on a file system without unnamed files", EOPNOTSUPP, 2},
}};

TEST(OutputFile, AbandoningLeavesTheDirectoryAsItWas) {
  for (const TemporaryKind& kind : TemporaryKinds) {
    for (const bool explicitly : {true, false}) {
      SCOPED_TRACE(std::string(kind.name) + (explicitly ? ", Abandon" : ", destroyed"));
      const ScratchDirectory dir;
      WriteBytes(dir.At("HITS.DB"), "old");
      const auto before = Snapshot(dir.path());
      FaultyCalls calls;
      if (kind.unnamedRefusal != 0) {
        calls.FailAt(Call::Create, 1, kind.unnamedRefusal);
      }
      PosixOutputFiles files(calls);
      auto file = files.Create();
      ASSERT_TRUE(file->Begin(dir.At("HITS.DB")));
      ASSERT_TRUE(file->Write(std::string(3 * PosixOutputFiles::DefaultBufferSize, 'x')));
      EXPECT_EQ(Snapshot(dir.path()).size(), kind.entriesWhileWriting);

      if (explicitly) {
        file->Abandon();
        EXPECT_FALSE(file->Commit()) << "an abandoned file cannot be committed";
      }
      file.reset();

      EXPECT_EQ(Snapshot(dir.path()), before);
    }
  }
}

// A process killed in the middle of a write (SIGKILL: nothing of it runs)
// leaves the directory as it was, where the file system has unnamed files.
TEST(OutputFile, KilledWhileWritingLeavesNothingBehind) {
  const ScratchDirectory dir;
  WriteBytes(dir.At("HITS.DB"), "old");
  const auto before = Snapshot(dir.path());
  std::array<int, 2> ready{};
  ASSERT_EQ(pipe(ready.data()), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    PosixOutputFiles files;
    auto file = files.Create();
    const bool begun = file->Begin(dir.At("HITS.DB")) &&
                       file->Write(std::string(3 * PosixOutputFiles::DefaultBufferSize, 'x'));
    const char report = begun ? 'y' : 'n';
    (void)write(ready[1], &report, 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char report = 0;
  ASSERT_EQ(read(ready[0], &report, 1), 1);
  close(ready[0]);
  kill(writer, SIGKILL);
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_EQ(report, 'y');
  EXPECT_EQ(Snapshot(dir.path()), before);
}

// Each way of putting the finished file in place: the new bytes stand under
// the target's name, and nothing else is left.
TEST(OutputFile, EachTemporaryEndsAsTheTarget) {
  for (const TemporaryKind& kind : TemporaryKinds) {
    SCOPED_TRACE(kind.name);
    const ScratchDirectory dir;
    WriteBytes(dir.At("HITS.DB"), "old");
    FaultyCalls calls;
    if (kind.unnamedRefusal != 0) {
      calls.FailAt(Call::Create, 1, kind.unnamedRefusal);
    }
    PosixOutputFiles files(calls);
    ASSERT_TRUE(WriteFile(files, dir.At("HITS.DB"), {"new ", "bytes"}));
    const auto after = Snapshot(dir.path());
    ASSERT_EQ(after.size(), 1U);
    EXPECT_EQ(after.at("HITS.DB").content, "new bytes");
    EXPECT_EQ(calls.Count(Call::Link), kind.unnamedRefusal == 0 ? 1 : 0);
  }
}

TEST(OutputFile, TargetsThatAreNotRegularFilesFailAtCreate) {
  struct Case {
    std::string what;
    std::string name;
    int error;
  };
  const std::vector<Case> cases = {
      {"directory", "SUB.DB", EISDIR},
      {"FIFO", "PIPE.DB", EINVAL},
      {"link to a directory", "TOSUB.DB", EISDIR},
      {"name ending in a slash", "NEW.DB/", EISDIR},
      {"link loop", "LOOP.DB", ELOOP},
      {"missing directory", "NOWHERE/NEW.DB", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchDirectory dir;
    fs::create_directory(dir.At("SUB.DB"));
    ASSERT_EQ(mkfifo(dir.At("PIPE.DB").c_str(), 0644), 0);
    fs::create_directory_symlink("SUB.DB", dir.At("TOSUB.DB"));
    fs::create_symlink("LOOP.DB", dir.At("LOOP.DB"));
    const auto before = Snapshot(dir.path());
    FaultyCalls calls;
    PosixOutputFiles files(calls);
    const auto file = files.Create();

    EXPECT_FALSE(file->Begin(dir.path() / c.name));

    EXPECT_EQ(file->Failure(), (OutputFailure{OutputStep::Create, c.error}));
    EXPECT_EQ(Snapshot(dir.path()), before);
    EXPECT_EQ(Snapshot(dir.At("SUB.DB")).size(), 0U);
    EXPECT_EQ(calls.Count(Call::Write), 0);
  }
}

TEST(OutputFile, DeviceTargetFailsAtCreate) {
  PosixOutputFiles files;
  const auto file = files.Create();
  EXPECT_FALSE(file->Begin("/dev/null"));
  EXPECT_EQ(file->Failure(), (OutputFailure{OutputStep::Create, EINVAL}));
}

TEST(OutputFile, LinkedTargetIsReplacedThroughTheLink) {
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    std::string written;                                     // the name given
    std::string file;                                        // the file replaced
  };
  const std::vector<Case> cases = {
      {"relative link", {{"LINK.DB", "REAL.DB"}}, "LINK.DB", "REAL.DB"},
      {"link into a subdirectory", {{"LINK.DB", "SUB/REAL.DB"}}, "LINK.DB", "SUB/REAL.DB"},
      {"link in a subdirectory", {{"SUB/LINK.DB", "../REAL.DB"}}, "SUB/LINK.DB", "REAL.DB"},
      {"chain of links", {{"A.DB", "B.DB"}, {"B.DB", "REAL.DB"}}, "A.DB", "REAL.DB"},
      {"dangling link", {{"LINK.DB", "MADE.DB"}}, "LINK.DB", "MADE.DB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchDirectory dir;
    const Umask scoped(022);
    fs::create_directory(dir.At("SUB"));
    WriteBytes(dir.At("REAL.DB"), "old");
    WriteBytes(dir.At("SUB/REAL.DB"), "old");
    const bool existed = fs::exists(dir.At(c.file));
    if (existed) {
      ASSERT_EQ(chmod(dir.At(c.file).c_str(), 0600), 0);
    }
    std::size_t linksAtTop = 0;
    for (const auto& [name, target] : c.links) {
      fs::create_symlink(target, dir.At(name));
      linksAtTop += name.find('/') == std::string::npos ? 1 : 0;
    }

    PosixOutputFiles files;
    ASSERT_TRUE(WriteFile(files, dir.At(c.written), {"new"}));

    EXPECT_EQ(ReadBytes(dir.At(c.file)), "new");
    EXPECT_EQ(ModeOf(dir.At(c.file)), existed ? 0600U : 0644U);
    for (const auto& [name, target] : c.links) {
      ASSERT_TRUE(fs::is_symlink(dir.At(name))) << name << " is a link still";
      EXPECT_EQ(fs::read_symlink(dir.At(name)), target);
    }
    // Nothing but the files, the links and a file the dangling link named.
    EXPECT_EQ(Snapshot(dir.path()).size(), 2 + linksAtTop + (existed ? 0 : 1));
    EXPECT_EQ(Snapshot(dir.At("SUB")).size(), 1 + c.links.size() - linksAtTop);
  }
}

// A link in a sticky, world-writable directory (/tmp) that belongs neither
// to the user nor to the directory's owner may have been planted by someone
// else: F7 does not follow it, as the kernel's protected-symlinks rule
// would not, and the link and the file it names stay as they were. A link
// there that is the user's own, or the directory owner's, and a stranger's
// link in a directory that is not sticky, are followed as ever.
TEST(OutputFile, ALinkSomeoneElseMayHavePlantedIsNotFollowed) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "making a link that belongs to another user takes root";
  }
  struct Case {
    const char* what;
    mode_t directoryMode;
    uid_t linkOwner;
    bool followed;
  };
  const std::vector<Case> cases = {
      {"a stranger's link in a sticky world-writable directory", 01777, NobodyId, false},
      {"the user's own link there", 01777, 0, true},
      {"a stranger's link where the directory is not sticky", 0777, NobodyId, true},
      {"a stranger's link in a sticky directory nobody else may write", 01755, NobodyId, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchDirectory dir;
    fs::create_directory(dir.At("shared"));
    ASSERT_EQ(chmod(dir.At("shared").c_str(), c.directoryMode), 0);
    WriteBytes(dir.At("victim.db"), "precious");
    fs::create_symlink(dir.At("victim.db"), dir.At("shared/OUT.DB"));
    ASSERT_EQ(lchown(dir.At("shared/OUT.DB").c_str(), c.linkOwner, c.linkOwner), 0);

    PosixOutputFiles files;
    EXPECT_EQ(WriteFile(files, dir.At("shared/OUT.DB"), {"new"}), c.followed);
    EXPECT_EQ(ReadBytes(dir.At("victim.db")), c.followed ? "new" : "precious");
    ASSERT_TRUE(fs::is_symlink(dir.At("shared/OUT.DB")));
    EXPECT_EQ(fs::read_symlink(dir.At("shared/OUT.DB")), dir.At("victim.db"));
    EXPECT_EQ(Snapshot(dir.At("shared")).size(), 1U) << "no temporary left behind";
  }
}

TEST(OutputFile, LargestDataFileTakesOneWriteAndOneSyncOfTheFile) {
  const ScratchDirectory dir;
  FaultyCalls calls;
  PosixOutputFiles files(calls);
  const std::vector<std::string> lines = LargestDataFile();

  ASSERT_TRUE(WriteFile(files, dir.At("BIG.DB"), lines));

  EXPECT_EQ(ReadBytes(dir.At("BIG.DB")), Joined(lines));
  EXPECT_EQ(calls.Count(Call::Write), 1);
  EXPECT_EQ(calls.Count(Call::Fsync), 2) << "the file and its directory";
  EXPECT_EQ(calls.Count(Call::Rename), 1);
}

TEST(OutputFile, ShortWritesAndBufferBoundariesKeepEveryByte) {
  // Pieces smaller than, equal to and larger than the buffer, in turns.
  const std::vector<std::string> pieces = {
      "ab", std::string(7, 'c'), std::string(8, 'd'), "e", std::string(20, 'f'), "", "gh"};
  for (const bool shortWrites : {false, true}) {
    SCOPED_TRACE(shortWrites ? "short writes" : "full writes");
    const ScratchDirectory dir;
    FaultyCalls calls;
    calls.ShortWrites(shortWrites);
    PosixOutputFiles files(calls, 8);
    ASSERT_TRUE(WriteFile(files, dir.At("F.DB"), pieces));
    EXPECT_EQ(ReadBytes(dir.At("F.DB")), Joined(pieces));
  }
}

// Where the user may not write: a new file in a directory that takes no new
// entry and a read-only file are refused; a writable file in such a
// directory is written where it stands, keeping its mode.
TEST(OutputFile, ReadOnlyPlacesAreRefusedOrWrittenInPlace) {
  // Root writes regardless of permissions: the writes are an ordinary user's.
  const testing::UnprivilegedRun run = testing::RunUnprivileged([] {
    const ScratchDirectory dir;
    fs::create_directory(dir.At("RO"));
    WriteBytes(dir.At("RO/OLD.DB"), "the old file, longer than the new");
    chmod(dir.At("RO/OLD.DB").c_str(), 0640);
    WriteBytes(dir.At("LOCKED.DB"), "old");
    chmod(dir.At("LOCKED.DB").c_str(), 0444);
    chmod(dir.At("RO").c_str(), 0555);
    const auto before = Snapshot(dir.path());

    std::string report;
    for (const std::string name : {"RO/NEW.DB", "LOCKED.DB"}) {
      PosixOutputFiles files;
      const auto file = files.Create();
      if (file->Begin(dir.At(name))) {
        report += name + ": begun; ";
      }
      if (file->Failure() != OutputFailure{OutputStep::Create, EACCES}) {
        report += name + ": not refused at Create with EACCES; ";
      }
    }
    if (Snapshot(dir.path()) != before) {
      report += "the directory changed; ";
    }
    PosixOutputFiles files;
    if (!WriteFile(files, dir.At("RO/OLD.DB"), {"new ", "bytes"})) {
      report += "RO/OLD.DB: not written; ";
    }
    const auto ro = Snapshot(dir.At("RO"));
    if (ro.size() != 1 || ro.at("OLD.DB").content != "new bytes" || ro.at("OLD.DB").mode != 0640) {
      report += "RO/OLD.DB: not the new bytes alone, in its old mode; ";
    }
    chmod(dir.At("RO").c_str(), 0755);  // for the clean-up
    return report;
  });
  if (!run.ran) {
    GTEST_SKIP() << run.report;
  }
  EXPECT_EQ(run.report, "");
}

TEST(OutputFile, FullDiskKeepsTheOldFile) {
  const ScratchDirectory dir;
  const testing::SmallDisk disk(dir.path());
  if (!disk.mounted()) {
    GTEST_SKIP() << disk.why();
  }
  WriteBytes(dir.At("HITS.DB"), "the old file\r\n}\r\n\r\n");
  const auto before = Snapshot(dir.path());
  const std::string tooMuch(128 << 10, 'x');

  for (const std::size_t bufferSize : {std::size_t{4096}, PosixOutputFiles::DefaultBufferSize}) {
    SCOPED_TRACE(bufferSize);
    PosixOutputFiles files(bufferSize);
    const auto file = files.Create();
    ASSERT_TRUE(file->Begin(dir.At("HITS.DB")));
    const bool written = file->Write(tooMuch) && file->Commit();

    EXPECT_FALSE(written);
    ASSERT_TRUE(file->Failure().has_value());
    EXPECT_EQ(file->Failure()->error, ENOSPC);
    EXPECT_EQ(file->Failure()->step,
              bufferSize < tooMuch.size() ? OutputStep::Write : OutputStep::Flush);
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
}

}  // namespace
}  // namespace quire::files
