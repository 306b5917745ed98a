// F6: removing the hit shown from the hit list, after a yes/no question.
#pragma once

#include "app/program.hpp"

namespace quire::viewer {

// The handler. Answered "no", it resumes the interrupted work where it
// stood; otherwise it goes on at a page or the command prompt.
Next RemoveHit(Program& p);

}  // namespace quire::viewer
