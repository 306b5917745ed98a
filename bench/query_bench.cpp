// The query benchmark: `quire --query TEXT FILE` beside `grep -c TEXT FILE`,
// both spawned as whole processes (start-up included), on the largest data
// file the format allows (load_bench's, with an e-mail address on the second
// line of each record), written into a temporary directory as ADDR.DB.
// Three cases, each run 100 times interleaved with its grep: the medians,
// and the median of the ratios pair by pair, which holds when the machine's
// speed drifts during the runs:
//   - mutt, every record found: a text all 100 records hold on the line of
//     their address, so that every record is looked through for addresses
//     and 100 address lines are printed;
//   - mutt, nothing found: a text no record holds, so that every line of
//     every record is compared (grep and quire both exit with status 1);
//   - text, every record found: all 100 records printed as text.
// The output goes to /dev/null; it is checked once per case beforehand, in
// a file. Speed is reported, never asserted.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "figures.hpp"
#include "support/files.hpp"

namespace {

namespace fs = std::filesystem;
using quire::bench::Milliseconds;

constexpr int Repeats = 100;

std::string QuireBinary() {
  const char* named = std::getenv("QUIRE_BINARY");  // NOLINT(concurrency-mt-unsafe)
  return named != nullptr && *named != '\0' ? named : QUIRE_BINARY_DEFAULT;
}

std::string GrepBinary() {
  return fs::exists("/usr/bin/grep") ? "/usr/bin/grep" : "/bin/grep";
}

struct Case {
  const char* what;
  std::vector<std::string> options;  // for quire, before FILE
  std::string text;
  int status;  // of both programs
  // The start of quire's output, and how many lines it has.
  std::string head;
  std::size_t lines;
};

std::size_t LineCount(const std::string& text) {
  std::size_t lines = 0;
  for (const char c : text) {
    lines += c == '\n' ? 1 : 0;
  }
  return lines;
}

void Measure(const Case& c, const fs::path& file, const fs::path& scratch) {
  std::vector<std::string> quire = {QuireBinary(), "--query", c.text};
  quire.insert(quire.end(), c.options.begin(), c.options.end());
  quire.push_back(file.string());
  const std::vector<std::string> grep = {GrepBinary(), "-c", c.text, file.string()};

  // Once into a file, to see that the query printed what it should.
  const fs::path printed = scratch / "printed";
  quire::testing::WriteBytes(printed, "");
  quire::bench::TimeProcess(quire, printed.c_str(), c.status);
  const std::string output = quire::testing::ReadBytes(printed).value_or("");
  if (!output.starts_with(c.head) || LineCount(output) != c.lines) {
    throw std::runtime_error(std::string{c.what} + ": the query printed " +
                             std::to_string(LineCount(output)) + " lines beginning \"" +
                             output.substr(0, 60) + "\"");
  }

  std::vector<double> quireTimes;
  std::vector<double> grepTimes;
  std::vector<double> ratios;
  for (int i = 0; i < Repeats; ++i) {
    grepTimes.push_back(quire::bench::TimeProcess(grep, "/dev/null", c.status));
    quireTimes.push_back(quire::bench::TimeProcess(quire, "/dev/null", c.status));
    ratios.push_back(quireTimes.back() / grepTimes.back());
  }
  const double a = quire::bench::Median(grepTimes);
  const double b = quire::bench::Median(quireTimes);
  std::printf("%s (TEXT \"%s\", status %d, %zu bytes out)\n", c.what, c.text.c_str(), c.status,
              output.size());
  std::printf("  (a) grep -c TEXT FILE             %8.3f ms\n", Milliseconds(a));
  std::printf("  (b) quire --query TEXT FILE       %8.3f ms\n", Milliseconds(b));
  std::printf("  ratio (b)/(a), pair by pair       %8.2fx   aim: <= 1.5x\n",
              quire::bench::Median(ratios));
}

int Run() {
  const quire::testing::ScratchDirectory dir("quire-query-bench");
  const fs::path file = dir.path() / "ADDR.DB";
  const std::string text = quire::bench::DataFileText(true);
  quire::bench::WriteWholeFile(file, text);
  std::printf("code page 437, CR LF data file: %zu bytes, %d records x %d lines of %d characters\n",
              text.size(), quire::store::MaxRecords, quire::store::MaxLineSlots,
              quire::bench::LineLength);
  std::printf("%s beside %s, %d runs each, interleaved\n", QuireBinary().c_str(),
              GrepBinary().c_str(), Repeats);
  const std::vector<Case> cases = {
      {"mutt, every record found", {}, "example.com", 0, "quire: 100 matching records\n", 101},
      {"mutt, nothing found", {}, "zebra", 1, "quire: 0 matching records\n", 1},
      {"text, every record found",
       {"--format=text"},
       "example.com",
       0,
       "Record 01 line 01",
       100 * 21 + 99},
  };
  // A first run of each, uncounted, so that both read the file from the
  // page cache.
  quire::bench::TimeProcess({GrepBinary(), "-c", "zebra", file.string()}, "/dev/null", 1);
  for (const Case& c : cases) {
    Measure(c, file, dir.path());
  }
  return 0;
}

}  // namespace

int main() {
  return quire::bench::Main("query_bench", Run);
}
