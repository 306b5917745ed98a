// `quire --query TEXT [FILE]` from the command line to its answer: FILE is
// checked as `quire FILE` checks it (the same messages, status 1), the
// default is the start-up question's (ADDR.DB of the current directory, by
// the 8.3 rule), and the query layer loads, searches and prints. No terminal
// is opened or touched.
#pragma once

#include "top/command_line.hpp"

namespace quire::top {

// The found records go to `output` as they are printed; the answer holds
// what goes to standard error and the exit status. Changes to FILE's
// directory, as `quire FILE` does.
CommandLineAnswer AnswerQuery(const QueryRequest& request, const query::Output& output);

}  // namespace quire::top
