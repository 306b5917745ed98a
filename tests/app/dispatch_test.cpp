// The dispatcher: a trap handler abandons the interrupted work by unwinding
// to it, the work's resources are released on the way, the handler's key is
// live again, and a restart builds a fresh state.
#include "app/dispatch.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "console/console.hpp"
#include "support/scripted_host.hpp"

namespace quire::app {
namespace {

using console::FunctionKey;

struct TestState {
  explicit TestState(console::Host& host, int& made) : console(host), made(made) { ++made; }
  console::Console console;
  int& made;
  std::vector<const char*> log;
  int cycles = 0;
};

enum class Name : unsigned char { Working, Shown, RestartOnce };
using StateNext = Next<Name>;

// Stands for an open file of the abandoned work.
struct Resource {
  explicit Resource(std::vector<const char*>& log) : log(log) {}
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;
  ~Resource() { log.push_back("released"); }
  std::vector<const char*>& log;
};

StateNext working(TestState& s) {
  s.console.EnableTrap(5);
  s.console.BindTrap(5, [] { throw Unwind<Name>{StateNext::To(Name::Shown)}; });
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
    return StateNext::To(Name::Working);
  }
  return StateNext::Quit(3);
}

StateNext restartOnce(TestState& s) {
  return s.made == 1 ? StateNext::Restart() : StateNext::Quit(7);
}

StateNext Step(TestState& s, Name name) {
  switch (name) {
    case Name::Working:
      return working(s);
    case Name::Shown:
      return shown(s);
    case Name::RestartOnce:
      return restartOnce(s);
  }
  return StateNext::Quit(1);
}

TEST(Dispatcher, HandlersUnwindTheWorkTheyInterrupt) {
  testing::ScriptedHost host;
  for (int i = 0; i < 1000; ++i) {
    host.key(FunctionKey(5), testing::ScriptedHost::afterPolls(3));
  }
  int made = 0;
  std::unique_ptr<TestState> state;
  const int status = Dispatch<TestState, Name>(
      state, [&] { return std::make_unique<TestState>(host, made); }, Name::Working, &Step);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(host.queued(), 0U);
}

TEST(Dispatcher, RestartDiscardsTheStateAndStartsAgain) {
  testing::ScriptedHost host;
  int made = 0;
  std::unique_ptr<TestState> state;
  const int status = Dispatch<TestState, Name>(
      state, [&] { return std::make_unique<TestState>(host, made); }, Name::RestartOnce, &Step);
  EXPECT_EQ(status, 7);
  EXPECT_EQ(made, 2);
}

}  // namespace
}  // namespace quire::app
