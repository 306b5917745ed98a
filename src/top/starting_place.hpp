// Where a run starts, from the command line's FILE or DIRECTORY: `quire FILE`
// works as if quire had been started in FILE's directory with FILE's name
// answered, and `quire DIRECTORY` starts there and asks. The name is checked
// before the terminal is touched, so that one that cannot be used is a line
// on standard error, as for any program that opens a file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quire::top {

struct StartingPlace {
  // Empty on success; otherwise "NAME: reason", the name escaped for a
  // terminal.
  std::string failure;
  // The file to load, by this exact name (not looked up by the 8.3 rule);
  // nothing for a directory.
  std::optional<std::filesystem::path> file;
};

// Checks `operand` and makes its directory (FILE's, or DIRECTORY itself) the
// current one. Only a regular file or a directory will do: a FIFO, a device
// or a dangling link is refused without being opened, and so is a file or
// directory the user cannot read.
StartingPlace EnterStartingPlace(const std::string& operand);

}  // namespace quire::top
