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

// One row of the table: environment variables, the password entry's login shell (nullopt when
// there is no entry) and the expected choice.
struct Case {
  std::string what;
  // std::less<> lets find take the string_view name without building a string.
  std::map<std::string, std::string, std::less<>> environment;
  std::optional<std::string> loginShell;
  std::string chosen;
};

TEST(Interpreter, ChoosesTheFirstNonEmptyOfComspecShellLoginShell) {
  const std::vector<Case> cases = {
      {"COMSPEC first", {{"COMSPEC", "/bin/cmd"}, {"SHELL", "/bin/zsh"}}, "/bin/bash", "/bin/cmd"},
      {"a COMSPEC that cannot be run is passed over",
       {{"COMSPEC", "/bin/missing"}, {"SHELL", "/bin/zsh"}},
       "/bin/bash",
       "/bin/zsh"},
      {"a Windows COMSPEC (MSYS, Cygwin) is passed over",
       {{"COMSPEC", "C:\\WINDOWS\\system32\\cmd.exe"}, {"SHELL", "/bin/zsh"}},
       "/bin/bash",
       "/bin/zsh"},
      {"a relative COMSPEC is passed over", {{"COMSPEC", "cmd"}}, "/bin/bash", "/bin/bash"},
      {"SHELL without COMSPEC", {{"SHELL", "/bin/zsh"}}, "/bin/bash", "/bin/zsh"},
      {"empty COMSPEC counts as unset",
       {{"COMSPEC", ""}, {"SHELL", "/bin/zsh"}},
       "/bin/bash",
       "/bin/zsh"},
      {"login shell without either", {}, "/bin/bash", "/bin/bash"},
      {"empty SHELL counts as unset", {{"COMSPEC", ""}, {"SHELL", ""}}, "/bin/bash", "/bin/bash"},
      {"no password entry", {}, std::nullopt, "/bin/sh"},
      {"empty login shell", {{"SHELL", ""}}, "", "/bin/sh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Unset names give nullopt; empty values come back as empty strings, which the chooser must
    // treat as unset.
    const Environment environment = [&c](std::string_view name) -> std::optional<std::string> {
      const auto found = c.environment.find(name);
      if (found == c.environment.end()) {
        return std::nullopt;
      }
      return found->second;
    };
    // Everything under /bin runs here but /bin/missing.
    const ExecutableCheck executable = [](const std::string& path) {
      return path != "/bin/missing";
    };
    // The same executable check serves every row, so only /bin/missing fails it.
    EXPECT_EQ(ChooseInterpreter(environment, c.loginShell, executable), c.chosen);
  }
}

TEST(Interpreter, RealEnvironmentIsConsulted) {
  // /bin/true is a COMSPEC that exists and runs on the test machine.
  testing::EnvSetting comspec("COMSPEC", "/bin/true");
  testing::EnvSetting shell("SHELL", std::nullopt);
  EXPECT_EQ(ChooseInterpreter(), "/bin/true");
  // A path that does not exist fails the real executable check, so SHELL wins.
  comspec.Apply("/opt/no-such-command");
  shell.Apply("/opt/shell");
  EXPECT_EQ(ChooseInterpreter(), "/opt/shell") << "a COMSPEC that is not there is passed over";
  comspec.Apply(std::nullopt);
  shell.Apply("/opt/shell");
  EXPECT_EQ(ChooseInterpreter(), "/opt/shell");
  shell.Apply(std::nullopt);
  // The fallback reads the real password entry, so only a non-empty result can be checked.
  EXPECT_FALSE(ChooseInterpreter().empty()) << "the login shell or /bin/sh";
}

}  // namespace
}  // namespace quire::files
