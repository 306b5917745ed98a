// The interpreter choice over made-up environments and password entries,
// and the real one's fallback order where the process can steer it.
#include "files/interpreter.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/environment.hpp"

namespace quire::files {
namespace {

struct Case {
  std::string what;
  std::map<std::string, std::string, std::less<>> environment;
  std::optional<std::string> loginShell;
  std::string chosen;
};

TEST(Interpreter, ChoosesTheFirstNonEmptyOfComspecShellLoginShell) {
  const std::vector<Case> cases = {
      {"COMSPEC first", {{"COMSPEC", "/bin/cmd"}, {"SHELL", "/bin/zsh"}}, "/bin/bash", "/bin/cmd"},
      {"SHELL without COMSPEC", {{"SHELL", "/bin/zsh"}}, "/bin/bash", "/bin/zsh"},
      {"empty COMSPEC counts as unset",
       {{"COMSPEC", ""}, {"SHELL", "/bin/zsh"}},
       "/bin/bash",
       "/bin/zsh"},
      {"login shell without either", {}, "/bin/bash", "/bin/bash"},
      {"empty SHELL counts as unset", {{"COMSPEC", ""}, {"SHELL", ""}}, "/bin/bash", "/bin/bash"},
      {"no password entry", {}, std::nullopt, "/bin/sh"},
      {"empty login shell", {{"SHELL", ""}}, "", "/bin/sh"},
      {"COMSPEC taken as it is", {{"COMSPEC", "C:\\COMMAND.COM"}}, std::nullopt, "C:\\COMMAND.COM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Environment environment = [&c](std::string_view name) -> std::optional<std::string> {
      const auto found = c.environment.find(name);
      if (found == c.environment.end()) {
        return std::nullopt;
      }
      return found->second;
    };
    EXPECT_EQ(ChooseInterpreter(environment, c.loginShell), c.chosen);
  }
}

TEST(Interpreter, RealEnvironmentIsConsulted) {
  testing::EnvSetting comspec("COMSPEC", "/opt/command");
  testing::EnvSetting shell("SHELL", std::nullopt);
  EXPECT_EQ(ChooseInterpreter(), "/opt/command");
  comspec.Apply(std::nullopt);
  shell.Apply("/opt/shell");
  EXPECT_EQ(ChooseInterpreter(), "/opt/shell");
  shell.Apply(std::nullopt);
  EXPECT_FALSE(ChooseInterpreter().empty()) << "the login shell or /bin/sh";
}

}  // namespace
}  // namespace quire::files
