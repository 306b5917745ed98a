// Running part of a test as an ordinary user. Tests run as root on CI and on
// a fresh machine, and root reads and writes whatever the permissions say;
// a test of an unreadable file or a read-only directory would then prove
// nothing. So the part that needs the permissions to count runs in a child
// process that has dropped to the unprivileged uid and gid 65534 (nobody).
// Run as any other user, it runs in the test's own process.
#pragma once

#include <functional>
#include <string>

namespace quire::testing {

// The unprivileged ids.
inline constexpr unsigned NobodyId = 65534;

struct UnprivilegedRun {
  // False when the ids could not be dropped; `report` then says why, for
  // GTEST_SKIP.
  bool ran = false;
  // What the body returned: empty when everything it checked held, else a
  // description of what did not.
  std::string report;
};

// Runs `body` without root's privileges and hands back its report. The body
// checks by itself (gtest assertions in a child process would not reach
// the test) and describes each check that failed in the text it returns.
UnprivilegedRun RunUnprivileged(const std::function<std::string()>& body);

}  // namespace quire::testing
