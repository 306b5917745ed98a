// The readiness rule for a destination, apart from the scheduler that
// reports its attributes.
#include "printer/destination.hpp"

namespace quire::printer {

bool DestinationReady(const DestinationAttributes& attributes) {
  if (attributes.printerState == StoppedState) {
    return false;
  }
  return attributes.acceptingJobs != RefusingJobs;
}

}  // namespace quire::printer
