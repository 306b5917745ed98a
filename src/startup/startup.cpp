// Start-up in its order. The constants, colours and texts are compile-time
// values; what a run sets is its file name, the error trap, the definitions
// of keys 15 to 20 (no trap switched on yet) and the pending file choice.
#include "startup/startup.hpp"

#include "errors/error_trap.hpp"
#include "store/loader.hpp"
#include "ui/bindings.hpp"

namespace quire::startup {

Next Startup(Program& p) {
  p.store.dataFileName = store::DefaultDataFileName;
  errors::InstallErrorTrap(p);
  ui::DefineUserTrapKeys(p);
  p.loader.fileChoicePending = true;
  return Next::To(Routine::LoadDataFile);
}

}  // namespace quire::startup
