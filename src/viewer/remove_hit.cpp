// Placeholder until hit removal is built: the press does nothing.
#include "viewer/remove_hit.hpp"

namespace quire::viewer {

void RemoveHit(Program&) {}

}  // namespace quire::viewer
