// Start-up in its order. The constants, colours and texts are compile-time
// values; what a run sets is its file name, the error trap, the definitions
// of keys 15 to 20 (no trap switched on yet) and the pending file choice. A
// file named on the command line is taken as if its name had been answered.
#include "startup/startup.hpp"

#include "errors/error_trap.hpp"
#include "store/loader.hpp"
#include "text/cp437.hpp"
#include "ui/bindings.hpp"

namespace quire::startup {

Next Startup(Program& p) {
  p.store.dataFileName = store::DefaultDataFileName;
  errors::InstallErrorTrap(p);
  ui::DefineUserTrapKeys(p);
  p.loader.fileChoicePending = !p.loader.namedFile;
  if (p.loader.namedFile) {
    p.store.dataFileName = text::Utf8ToCp437(p.loader.namedFile->filename().string());
  }
  return Next::To(Routine::LoadDataFile);
}

}  // namespace quire::startup
