// Whether the scheduler's destination can take a print job now, decided from
// the attributes it reports with the destination alone, so that the rule is
// plain data in, yes or no out. A stopped queue still accepts jobs and holds
// them silently, and a queue that refuses jobs would fail the job only after
// the PRINTING screen has promised one: both count as not ready before any
// job is made. An attribute the scheduler did not report counts against
// nothing; creating the job then has the last word.
#pragma once

#include <optional>
#include <string_view>

namespace quire::printer {

// The attributes' names as the scheduler reports them with a destination.
inline constexpr std::string_view PrinterStateAttribute = "printer-state";
inline constexpr std::string_view AcceptingJobsAttribute = "printer-is-accepting-jobs";

// The IPP values that make a destination not ready: printer-state 5 is a
// stopped queue (3 is idle, 4 printing), and the boolean is given as text.
inline constexpr std::string_view StoppedState = "5";
inline constexpr std::string_view RefusingJobs = "false";

struct DestinationAttributes {
  std::optional<std::string_view> printerState;
  std::optional<std::string_view> acceptingJobs;
};

bool DestinationReady(const DestinationAttributes& attributes);

}  // namespace quire::printer
