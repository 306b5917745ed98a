// Placeholder until the help screen is built: F1 leaves for the command prompt.
#include "ui/help.hpp"

#include "ui/bindings.hpp"

namespace quire::ui {

Next ShowHelp(Program&) {
  return Next::run(&CommandLoop);
}
void LeaveHelp(Program&) {
  GoTo(&CommandLoop);
}

}  // namespace quire::ui
