// What the benchmarks share: the median of repeated timings, the devices a
// benchmarked program is given, and the entry point that reports a failed
// run instead of a figure.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <iostream>
#include <vector>

#include "app/program.hpp"
#include "files/output_file.hpp"
#include "printer/cups_printer.hpp"

namespace quire::bench {

// The real devices; the benchmarks that only load and search never use them.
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
