// The data-file prompt: the listing of the directory's data files, the
// question "DATA File to Load", and the hand-over to the loader.
#pragma once

#include <string_view>

#include "app/program.hpp"

namespace quire::output {

// Lists the entries of the program's directory whose names match `pattern`
// ("*" and an extension, blanks ignored) from the cursor on, with the
// directory on the first line and the free bytes on the last. Returns false
// when no entry matches (the first line is shown by then).
bool FileListing(Program& p, std::string_view pattern);

Next OpenDataFile(Program& p);

}  // namespace quire::output
