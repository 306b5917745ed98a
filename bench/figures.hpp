// What the benchmarks share: the median of repeated timings, the devices a
// benchmarked program is given, the largest data file the format allows, a
// spawned yardstick process, a look at the screen, and the entry point that
// reports a failed run instead of a figure. The scratch directory to put the
// file in is the tests' own (tests/support/files.hpp).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/program.hpp"
#include "console/screen.hpp"
#include "files/output_file.hpp"
#include "printer/cups_printer.hpp"
#include "store/record_store.hpp"
#include "text/cp437.hpp"

extern char** environ;  // NOLINT(readability-redundant-declaration): posix_spawn wants it

namespace quire::bench {

using BenchClock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// The real devices.
inline Devices BenchDevices() {
  static printer::CupsPrinter printer;
  static files::PosixOutputFiles files;
  return Devices{printer, files};
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double Milliseconds(double seconds) {
  return seconds * 1000.0;
}

// --- The largest data file ---------------------------------------------------

inline constexpr int LineLength = 255;
inline constexpr int TextLines = 21;
inline constexpr std::string_view LineEnd = "\r\n";

// A line of exactly LineLength characters: `head`, then filler words. The
// filler holds no marker character and, every so often, a code page 437
// letter above 127, so that the renderer's UTF-8 path is part of the cost.
inline std::string FullLine(std::string head, unsigned seed) {
  static constexpr std::array<std::string_view, 12> words = {
      "alpha",   "bravo",         "charlie", "delta", "echo",
      "foxtrot", "golf",          "hotel",   "india", "Caf\x82 M\x81nster",
      "kilo",    "lima 1234-5678"};
  std::string line = std::move(head);
  while (line.size() < static_cast<std::size_t>(LineLength)) {
    line += ' ';
    line += words.at(seed % words.size());
    seed = seed * 1103515245U + 12345U;
  }
  line.resize(LineLength);
  return line;
}

inline std::string TwoDigits(int n) {
  const std::string digits = std::to_string(n);
  return digits.size() < 2 ? "0" + digits : digits;
}

// 100 records of 23 lines of 255 characters (21 text lines, a "{" keyword
// line, a "~" end line, CR LF line ends), then "}" and an empty line. With
// `addresses`, the second line of each record holds an e-mail address
// after its head (recordNN@example.com), the lines as long as ever.
inline std::string DataFileText(bool addresses = false) {
  std::string out;
  for (int record = 1; record <= store::MaxRecords; ++record) {
    for (int line = 1; line <= TextLines; ++line) {
      std::string head = "Record " + TwoDigits(record % 100) + " line " + TwoDigits(line);
      if (addresses && line == 2) {
        head += " record" + TwoDigits(record % 100) + "@example.com";
      }
      out += FullLine(std::move(head), static_cast<unsigned>(record * 31 + line));
      out += LineEnd;
    }
    out += FullLine("{keywords", static_cast<unsigned>(record));
    out += LineEnd;
    out += FullLine("~", static_cast<unsigned>(record * 7));
    out += LineEnd;
  }
  out += "}";
  out += LineEnd;
  out += LineEnd;
  return out;
}

// The same shape written today: UTF-8 with line feeds, each line of
// LineLength characters of which all but the head take two or three bytes
// (accented letters and wide CJK ones), the largest a UTF-8 file can load.
inline std::string Utf8FullLine(const std::string& head, unsigned seed) {
  static constexpr std::array<std::string_view, 6> characters = {"\u00FC", "\u00E9", "\u00DF",
                                                                 "\u65E5", "\u672C", "\u00C5"};
  std::string line = head;
  for (auto count = head.size(); count < static_cast<std::size_t>(LineLength); ++count) {
    line += characters.at(seed % characters.size());
    seed = seed * 1103515245U + 12345U;
  }
  return line;
}

inline std::string Utf8DataFileText() {
  std::string out;
  for (int record = 1; record <= store::MaxRecords; ++record) {
    for (int line = 1; line <= TextLines; ++line) {
      out += Utf8FullLine("Record " + TwoDigits(record % 100) + " line " + TwoDigits(line) + " ",
                          static_cast<unsigned>(record * 31 + line));
      out += '\n';
    }
    out += Utf8FullLine("{keywords ", static_cast<unsigned>(record)) + '\n';
    out += Utf8FullLine("~", static_cast<unsigned>(record * 7)) + '\n';
  }
  out += "}\n";
  return out;
}

inline void WriteWholeFile(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out.flush()) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

// --- A yardstick process -------------------------------------------------------

// Spawns `argv[0]` (a full path) with its standard output on `output`, waits
// for it and returns the seconds from spawn to reaped; throws when it cannot
// be started or does not exit with `expectedStatus`.
inline double TimeProcess(std::vector<std::string> argv, const char* output,
                          int expectedStatus = 0) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY, 0);
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (std::string& argument : argv) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);

  const auto start = BenchClock::now();
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, argv.front().c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    throw std::system_error(spawned, std::generic_category(), "posix_spawn " + argv.front());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "waitpid");
    }
  }
  const auto stop = BenchClock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != expectedStatus) {
    throw std::runtime_error(argv.front() + " failed");
  }
  return Seconds(stop - start).count();
}

// --- The screen ------------------------------------------------------------------

// The screen text of row `row`, columns 1..80, as code page 437 bytes.
inline std::string RowText(const console::Grid& grid, int row) {
  std::string text;
  for (int column = 1; column <= console::Columns; ++column) {
    const auto byte = text::UnicodeToCp437(grid.at(row, column).character);
    text.push_back(static_cast<char>(byte.value_or('?')));
  }
  return text;
}

// Whether any row of the work area shows `text`.
inline bool WorkAreaShows(const console::Grid& grid, std::string_view text) {
  for (int row = 2; row <= 24; ++row) {
    if (RowText(grid, row).find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

template <typename Run>
int Main(const char* name, Run run) {
  try {
    return run();
  } catch (const std::exception& e) {
    std::cerr << name << ": " << e.what() << '\n';
    return 1;
  }
}

}  // namespace quire::bench
