// The scripted host's child programs: the outcomes the script gives them, the
// programs they were asked for, and keys typed while they run, which the
// program never sees.
#include "support/scripted_host.hpp"

#include <gtest/gtest.h>

namespace quire::testing {
namespace {

using console::ChildOutcome;
using console::TimePoint;

TEST(ScriptedHostChild, OutcomesInOrderThenRanAndEveryProgramRecorded) {
  ScriptedHost host;
  host.childFailsToStart().childExits();
  EXPECT_EQ(host.RunChild("/bin/sh"), ChildOutcome::NotStarted);
  EXPECT_EQ(host.RunChild("/bin/bash"), ChildOutcome::Ran);
  EXPECT_EQ(host.RunChild("sh"), ChildOutcome::Ran);
  EXPECT_EQ(host.childRuns(), 3);
  EXPECT_EQ(host.childPrograms(), (std::vector<std::string>{"/bin/sh", "/bin/bash", "sh"}));
}

TEST(ScriptedHostChild, KeysTypedInTheChildAreConsumedByIt) {
  ScriptedHost host;
  host.typeInChild("ab").type("c");
  // Before the child runs they hold back what follows.
  EXPECT_EQ(host.NextKey(TimePoint::min()), std::nullopt);
  (void)host.RunChild("/bin/sh");
  const auto key = host.NextKey(TimePoint::min());
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->character, 'c');
  EXPECT_EQ(host.queued(), 0U);
}

}  // namespace
}  // namespace quire::testing
