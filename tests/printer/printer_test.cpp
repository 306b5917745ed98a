// The printer channel's 80-column rule, byte for byte, and the print-job
// guard: which ways of leaving a job cancel it and which leave it printed,
// checked against the recording printer.
#include "printer/printer.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/fake_printer.hpp"

namespace quire::printer {
namespace {

using testing::FakePrinter;
using JobEnd = FakePrinter::JobEnd;

struct ChannelCase {
  const char* name;
  std::string text;
  std::string bytes;
};

// Each printer line is 80 characters followed by CR LF, and the rest of the text ends with CR LF
// even when it is empty: 100 characters give 80, CR LF, 20, CR LF, while exactly 80 give 80, CR
// LF, then an empty line's CR LF.
TEST(ChannelBytes, BreaksAtEightyColumnsAndEndsEachPrinterLine) {
  const std::string a80(80, 'a');
  const std::string b20(20, 'b');
  const std::string c79(79, 'c');
  const std::vector<ChannelCase> cases = {
      {"empty", "", "\r\n"},
      {"short", "Smith, John", "Smith, John\r\n"},
      {"79", c79, c79 + "\r\n"},
      {"exactly 80 gets an empty printer line", a80, a80 + "\r\n\r\n"},
      {"81", a80 + "x", a80 + "\r\nx\r\n"},
      {"100", a80 + b20, a80 + "\r\n" + b20 + "\r\n"},
      {"160", a80 + a80, a80 + "\r\n" + a80 + "\r\n\r\n"},
      {"bytes as they are", "\t\x0C\u2554\u2550\u00E9", "\t\x0C\u2554\u2550\u00E9\r\n"},
  };
  for (const ChannelCase& c : cases) {
    EXPECT_EQ(ChannelBytes(c.text), c.bytes) << c.name;
  }
}

// é and 日 take more bytes than one, yet each counts as one column, so the break still falls after
// the 80th character.
TEST(ChannelBytes, CountsCharactersNotBytes) {
  // 80 two-byte letters fill a printer line; 80 wide ones too.
  std::string e80;
  std::string wide80;
  for (int i = 0; i < 80; ++i) {
    e80 += "\u00E9";
    wide80 += "\u65E5";
  }
  EXPECT_EQ(ChannelBytes(e80 + "x"), e80 + "\r\nx\r\n");
  // Wide characters are not counted double: 80 of them fill exactly one line and, like 80 ASCII
  // letters, leave an empty printer line after it.
  EXPECT_EQ(ChannelBytes(wide80), wide80 + "\r\n\r\n");
}

// The tab is not expanded to a tab stop: 79 x's plus the tab make 80 columns, so y starts the next
// printer line.
TEST(ChannelBytes, ATabTakesAColumnLikeAnyCharacter) {
  const std::string text = std::string(79, 'x') + "\t" + "y";
  EXPECT_EQ(ChannelBytes(text), std::string(79, 'x') + "\t\r\ny\r\n");
}

// After a successful Finish the job is closed, so leaving the scope must not cancel it; Paper then
// holds the finished job's lines, each ended by CR LF.
TEST(PrintJob, FinishedJobPrintsAndIsNotCancelled) {
  FakePrinter printer;
  {
    PrintJob job(printer);
    ASSERT_TRUE(job.Start("hits"));
    EXPECT_TRUE(job.SendLine("one"));
    EXPECT_TRUE(job.SendLine("two"));
    EXPECT_TRUE(job.Finish());
    EXPECT_FALSE(job.Open());
  }
  ASSERT_EQ(printer.Jobs().size(), 1U);
  EXPECT_EQ(printer.Jobs()[0].title, "hits");
  EXPECT_EQ(printer.Jobs()[0].end, JobEnd::Finished);
  EXPECT_EQ(printer.Cancels(), 0);
  EXPECT_EQ(printer.Paper(), "one\r\ntwo\r\n");
}

TEST(PrintJob, JobLeftWithoutFinishIsCancelled) {
  struct Leave {
    const char* name;
    void (*run)(PrintJob&);
  };
  // Captureless lambdas, so they convert to the plain function pointer in Leave.
  const std::vector<Leave> ways = {
      {"end of scope", [](PrintJob&) {}},
      {"explicit cancel", [](PrintJob& job) { job.Cancel(); }},
  };
  for (const Leave& way : ways) {
    // A fresh printer for each way, so the counts below start from zero.
    FakePrinter printer;
    {
      PrintJob job(printer);
      ASSERT_TRUE(job.Start("hits"));
      ASSERT_TRUE(job.SendLine("sent"));
      way.run(job);
    }
    ASSERT_EQ(printer.Jobs().size(), 1U) << way.name;
    EXPECT_EQ(printer.Jobs()[0].end, JobEnd::Cancelled) << way.name;
    // Exactly one cancel even for the explicit way: the guard does not cancel again when the scope
    // ends.
    EXPECT_EQ(printer.Cancels(), 1) << way.name;
    EXPECT_EQ(printer.Paper(), "") << way.name;
  }
}

// The guard cancels while the exception unwinds; the line sent before the throw is recorded on the
// job but never reaches the paper.
TEST(PrintJob, ExceptionUnwindingThroughTheCommandCancels) {
  FakePrinter printer;
  const auto command = [&printer] {
    PrintJob job(printer);
    job.Start("hits");
    job.SendLine("first");
    throw std::runtime_error("abandoned");
  };
  EXPECT_THROW(command(), std::runtime_error);
  ASSERT_EQ(printer.Jobs().size(), 1U);
  EXPECT_EQ(printer.Jobs()[0].end, JobEnd::Cancelled);
  EXPECT_EQ(printer.Jobs()[0].lines, std::vector<std::string>{"first\r\n"});
}

// When the printer is not ready, Start opens no job, and each later call fails without reaching
// the printer; ending the scope cancels nothing.
TEST(PrintJob, NotReadyOpensNothingAndSendsNothing) {
  FakePrinter printer;
  printer.SetReady(false);
  {
    PrintJob job(printer);
    EXPECT_FALSE(job.Start("hits"));
    EXPECT_FALSE(job.Open());
    EXPECT_FALSE(job.SendLine("line"));
    EXPECT_FALSE(job.Finish());
  }
  EXPECT_TRUE(printer.Jobs().empty());
  EXPECT_EQ(printer.Cancels(), 0);
}

TEST(PrintJob, RefusedLineLeavesTheJobToBeCancelled) {
  FakePrinter printer;
  // The second line the printer receives is refused.
  printer.RefuseLine(2);
  {
    PrintJob job(printer);
    ASSERT_TRUE(job.Start("hits"));
    EXPECT_TRUE(job.SendLine("taken"));
    EXPECT_FALSE(job.SendLine("refused"));
    // After one refusal the job takes no more lines, and Finish fails although the printer would
    // accept them; the job is left open for the scope's end to cancel.
    EXPECT_FALSE(job.SendLine("after"));
    EXPECT_FALSE(job.Finish());
  }
  ASSERT_EQ(printer.Jobs().size(), 1U);
  EXPECT_EQ(printer.Jobs()[0].lines, std::vector<std::string>{"taken\r\n"});
  EXPECT_EQ(printer.Jobs()[0].end, JobEnd::Cancelled);
}

// A failed Finish leaves the job open, as Open shows, so leaving the scope cancels it and nothing
// is printed.
TEST(PrintJob, FailedFinishIsCancelled) {
  FakePrinter printer;
  printer.FailFinish(true);
  {
    PrintJob job(printer);
    ASSERT_TRUE(job.Start("hits"));
    ASSERT_TRUE(job.SendLine("line"));
    EXPECT_FALSE(job.Finish());
    EXPECT_TRUE(job.Open());
  }
  ASSERT_EQ(printer.Jobs().size(), 1U);
  EXPECT_EQ(printer.Jobs()[0].end, JobEnd::Cancelled);
  EXPECT_EQ(printer.Paper(), "");
}

TEST(PrintJob, SecondStartDropsTheFirstJob) {
  FakePrinter printer;
  PrintJob job(printer);
  ASSERT_TRUE(job.Start("first"));
  ASSERT_TRUE(job.SendLine("dropped"));
  // Starting while a job is open cancels that job and reuses the guard for the new one; only the
  // second job's line reaches the paper.
  ASSERT_TRUE(job.Start("second"));
  ASSERT_TRUE(job.SendLine("kept"));
  ASSERT_TRUE(job.Finish());
  ASSERT_EQ(printer.Jobs().size(), 2U);
  EXPECT_EQ(printer.Jobs()[0].end, JobEnd::Cancelled);
  EXPECT_EQ(printer.Jobs()[1].end, JobEnd::Finished);
  EXPECT_EQ(printer.Paper(), "kept\r\n");
}

}  // namespace
}  // namespace quire::printer
