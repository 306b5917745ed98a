// The readiness rule for a print destination, from the attributes the
// scheduler reports with it: no scheduler and no root needed, so the
// stopped-queue and refusing-queue rules are checked on every run. The
// CupsPrinter tests check the same states against a real scheduler.
#include "printer/destination.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quire::printer {
namespace {

struct ReadyCase {
  const char* name;
  std::optional<std::string_view> printerState;
  std::optional<std::string_view> acceptingJobs;
  bool ready;
};

void PrintTo(const ReadyCase& c, std::ostream* os) {
  *os << c.name;
}

class Destination : public ::testing::TestWithParam<ReadyCase> {};

TEST_P(Destination, ReadyUnlessStoppedOrRefusingJobs) {
  const ReadyCase& c = GetParam();
  EXPECT_EQ(DestinationReady({.printerState = c.printerState, .acceptingJobs = c.acceptingJobs}),
            c.ready);
}

INSTANTIATE_TEST_SUITE_P(
    States, Destination,
    ::testing::Values(ReadyCase{"IdleAndAccepting", "3", "true", true},
                      ReadyCase{"PrintingAndAccepting", "4", "true", true},
                      ReadyCase{"StoppedAndAccepting", "5", "true", false},
                      ReadyCase{"IdleAndRefusing", "3", "false", false},
                      ReadyCase{"PrintingAndRefusing", "4", "false", false},
                      ReadyCase{"StoppedAndRefusing", "5", "false", false},
                      // Not reported: nothing counts against the destination.
                      ReadyCase{"NothingReported", std::nullopt, std::nullopt, true},
                      ReadyCase{"StoppedAcceptanceNotReported", "5", std::nullopt, false},
                      ReadyCase{"RefusingStateNotReported", std::nullopt, "false", false},
                      ReadyCase{"IdleAcceptanceNotReported", "3", std::nullopt, true},
                      // Exact values only: a state number that merely contains a 5.
                      ReadyCase{"StateFifteenIsNotStopped", "15", "true", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quire::printer
