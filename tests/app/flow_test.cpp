// The dispatcher: a trap handler abandons the interrupted work by unwinding
// to it, the work's resources are released on the way, the handler's key is
// live again, and a restart builds a fresh state.
#include "app/flow.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "console/console.hpp"
#include "support/scripted_host.hpp"

namespace quire::app {
namespace {

using console::functionKey;

struct TestState {
  explicit TestState(console::Host& host, int& made) : console(host), made(made) { ++made; }
  console::Console console;
  int& made;
  std::vector<const char*> log;
  int cycles = 0;
};

using StateNext = Next<TestState>;

// Stands for an open file of the abandoned work.
struct Resource {
  explicit Resource(std::vector<const char*>& log) : log(log) {}
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;
  ~Resource() { log.push_back("released"); }
  std::vector<const char*>& log;
};

StateNext shown(TestState& s);

StateNext working(TestState& s) {
  s.console.EnableTrap(5);
  s.console.BindTrap(5, [] { throw Unwind<TestState>{StateNext::run(&shown)}; });
  const Resource file(s.log);
  for (;;) {  // work that only a trap ends
    s.console.PollTraps();
  }
}

StateNext shown(TestState& s) {
  EXPECT_STREQ(s.log.back(), "released");  // the work was unwound first
  s.log.push_back("shown");
  EXPECT_FALSE(s.console.trapHeld(5));
  if (++s.cycles < 1000) {
    return StateNext::run(&working);
  }
  return StateNext::quit(3);
}

TEST(Dispatcher, HandlersUnwindTheWorkTheyInterrupt) {
  testing::ScriptedHost host;
  for (int i = 0; i < 1000; ++i) {
    host.key(functionKey(5), testing::ScriptedHost::afterPolls(3));
  }
  int made = 0;
  std::unique_ptr<TestState> state;
  const int status = dispatch<TestState>(
      state, [&] { return std::make_unique<TestState>(host, made); }, &working);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(host.queued(), 0U);
}

TEST(Dispatcher, RestartDiscardsTheStateAndStartsAgain) {
  testing::ScriptedHost host;
  int made = 0;
  const auto restartOnce = [](TestState& s) {
    return s.made == 1 ? StateNext::restart() : StateNext::quit(7);
  };
  std::unique_ptr<TestState> state;
  EXPECT_EQ(dispatch<TestState>(
                state, [&] { return std::make_unique<TestState>(host, made); }, +restartOnce),
            7);
  EXPECT_EQ(made, 2);
}

}  // namespace
}  // namespace quire::app
