// The interpreter choice over the real environment and password database.
#include "files/interpreter.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quire::files {

std::string ChooseInterpreter(const Environment& environment,
                              const std::optional<std::string>& loginShell,
                              const ExecutableCheck& executable) {
  // Only an absolute path reaches the executable check, so a Windows value such as
  // "C:\WINDOWS\system32\cmd.exe" is rejected without a stat.
  if (auto comspec = environment("COMSPEC");
      comspec && comspec->starts_with('/') && executable(*comspec)) {
    return std::move(*comspec);
  }
  // Unlike COMSPEC, SHELL is taken as it stands, with no absolute-path or executable check.
  if (auto shell = environment("SHELL"); shell && !shell->empty()) {
    return std::move(*shell);
  }
  if (loginShell && !loginShell->empty()) {
    return *loginShell;
  }
  return std::string(FallbackInterpreter);
}

namespace {

// No password entry is anywhere near this long.
constexpr std::size_t MaxEntrySize = std::size_t{1} << 20;

std::optional<std::string> LoginShell() {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it suggests no size, giving a 1024-byte start.
  std::string buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024, '\0');
  passwd entry{};
  passwd* found = nullptr;
  int error = 0;
  // The suggested size is only a hint: grow until the entry fits.
  while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < MaxEntrySize) {
    // From 1024 bytes the buffer doubles to 2048, 4096 and so on, and stops growing at 1 MiB,
    // after which a further ERANGE ends the loop and gives nothing.
    buffer.resize(buffer.size() * 2);
  }
  // getpwuid_r returns 0 with found left null when the user has no entry, which also gives
  // nothing.
  if (error != 0 || found == nullptr || found->pw_shell == nullptr) {
    return std::nullopt;
  }
  return std::string(found->pw_shell);
}

}  // namespace

std::string ChooseInterpreter() {
  const Environment environment = [](std::string_view name) -> std::optional<std::string> {
    // The name is copied into a std::string because a string_view need not end in a null byte.
    const char* value = std::getenv(std::string(name).c_str());  // NOLINT(concurrency-mt-unsafe)
    if (value == nullptr) {
      return std::nullopt;
    }
    return std::string(value);
  };
  const ExecutableCheck executable = [](const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
  };
  // The password entry is read even when COMSPEC or SHELL will decide the choice.
  return ChooseInterpreter(environment, LoginShell(), executable);
}

}  // namespace quire::files
