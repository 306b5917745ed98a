// Which command interpreter the temporary shell starts. The program honours
// COMSPEC, the name its users know for the interpreter; on a system that
// does not set it, the user's own shell is the natural choice, then the
// login shell on record, then the one shell every POSIX system has. The
// choice is a pure function of the environment and the password entry, so
// that it can be tested without touching either.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quire::files {

// The interpreter when nothing names one.
inline constexpr std::string_view FallbackInterpreter = "/bin/sh";

// Looks a variable up; nothing when it is not set.
using Environment = std::function<std::optional<std::string>(std::string_view)>;

// Whether a path names a file the user may run.
using ExecutableCheck = std::function<bool(const std::string&)>;

// $COMSPEC, else $SHELL, else `loginShell`, else /bin/sh; a value that is
// set but empty counts as not set. $COMSPEC counts only when it is an
// absolute path to a file the user may run: MSYS and Cygwin export a
// Windows one (C:\WINDOWS\system32\cmd.exe), which no shell here would be.
std::string ChooseInterpreter(const Environment& environment,
                              const std::optional<std::string>& loginShell,
                              const ExecutableCheck& executable);

// The same over the process's environment and the password entry of the
// real user.
std::string ChooseInterpreter();

}  // namespace quire::files
