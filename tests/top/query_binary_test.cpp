// `quire --query` as mail clients run it: the real binary with no terminal
// at all (a session of its own, so no controlling terminal; standard input
// from /dev/null; standard output and error into pipes), in a directory
// holding a copy of the sample file. What it writes, byte for byte, and its
// exit status. The binary is the one this build made, or the one
// QUIRE_BINARY names (the release binary is tried that way too).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.hpp"

namespace quire {
namespace {

namespace fs = std::filesystem;

std::string QuireBinary() {
  const char* named = std::getenv("QUIRE_BINARY");  // NOLINT(concurrency-mt-unsafe)
  return named != nullptr && *named != '\0' ? named : QUIRE_BINARY_DEFAULT;
}

struct Ran {
  int status = -1;
  std::string output;
  std::string errors;
};

std::string ReadAll(int fd) {
  std::string text;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return text;
    }
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

// Runs quire with `arguments` in `directory`, in a new session, standard
// input from /dev/null. Its output is small: the pipe holds what it writes
// to standard error while standard output is read.
Ran RunQuire(const fs::path& directory, const std::vector<std::string>& arguments) {
  std::array<int, 2> out{};
  std::array<int, 2> err{};
  if (::pipe2(out.data(), O_CLOEXEC) != 0 || ::pipe2(err.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipe");
  }
  const std::string binary = QuireBinary();
  std::vector<char*> argv;
  argv.push_back(
      const_cast<char*>(binary.c_str()));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  for (const std::string& argument : arguments) {
    argv.push_back(
        const_cast<char*>(argument.c_str()));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  }
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("no fork");
  }
  if (pid == 0) {
    const int input = ::open("/dev/null", O_RDONLY);
    if (::setsid() < 0 || input < 0 || ::dup2(input, STDIN_FILENO) < 0 ||
        ::dup2(out[1], STDOUT_FILENO) < 0 || ::dup2(err[1], STDERR_FILENO) < 0 ||
        ::chdir(directory.c_str()) != 0) {
      ::_exit(127);
    }
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  Ran ran;
  ran.output = ReadAll(out[0]);
  ran.errors = ReadAll(err[0]);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ran;
}

class QuireQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path{QUIRE_SOURCE_DIR} / "examples/ADDR.DB", scratch_.At("ADDR.DB"));
  }
  Ran Run(const std::vector<std::string>& arguments) {
    return RunQuire(scratch_.path(), arguments);
  }

  testing::ScratchDirectory scratch_{"quire-query"};
};

constexpr std::string_view Try = "Try 'quire --help' for more information.\n";

TEST_F(QuireQuery, PrintsTheAddressesOfTheRecordsFound) {
  const Ran ran = Run({"--query", "smith", "ADDR.DB"});
  EXPECT_EQ(ran.output,
            "quire: 1 matching record\n"
            "keys@ironbridge-locksmiths.example.co.uk\tIronbridge Locksmiths\t"
            "locksmith trade emergency\n");
  EXPECT_EQ(ran.errors, "");
  EXPECT_EQ(ran.status, 0);
}

TEST_F(QuireQuery, PrintsTheRecordsAsTextFromTheDefaultFileOptionsInAnyOrder) {
  const Ran ran = Run({"--format=text", "-q", "M\u00FCller"});
  EXPECT_EQ(ran.output,
            "M\u00FCller, J\u00FCrgen und Hannelore\n"
            "Lindenstra\u00DFe 41\n"
            "D-37999 Kleinweiler\n"
            "Germany\n"
            "+49 5551 9930-12\n"
            "juergen.mueller@example.de\n"
            "Silver wedding anniversary: 18 June\n");
  EXPECT_EQ(ran.errors, "");
  EXPECT_EQ(ran.status, 0);
}

TEST_F(QuireQuery, ExitStatuses) {
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
    std::string errors;
    int status;
  };
  const std::vector<Case> cases = {
      {{"-q", "zebra", "ADDR.DB"}, "quire: 0 matching records\n", "", 1},
      {{"-q", "Goldberg", "ADDR.DB"}, "quire: 1 matching record\n", "", 1},
      {{"-q", "smith", "NOSUCH.DB"}, "", "quire: NOSUCH.DB: No such file or directory\n", 1},
      {{"-q", "smith", "."}, "", "quire: .: Is a directory\n", 1},
      {{"-q", "smith", "ADDR.DB", "ADDR.DB"},
       "",
       "quire: extra operand 'ADDR.DB'\n" + std::string{Try},
       2},
      {{"ADDR.DB", "--query"},
       "",
       "quire: option '--query' requires an argument\n" + std::string{Try},
       2},
      {{"-q", "\u0142", "ADDR.DB"},
       "",
       "quire: the search text holds '\u0142', which code page 437, the charset of ADDR.DB, "
       "cannot hold\n" +
           std::string{Try},
       2},
  };
  for (const Case& c : cases) {
    const Ran ran = Run(c.arguments);
    const std::string given = c.arguments.back();
    EXPECT_EQ(ran.output, c.output) << given;
    EXPECT_EQ(ran.errors, c.errors) << given;
    EXPECT_EQ(ran.status, c.status) << given;
  }
}

}  // namespace
}  // namespace quire
