// The query's file: the one named, checked by EnterStartingPlace (only a
// regular file will do here: a directory is refused, since a query reads
// one card file and asks nothing), or the default data file. Then the
// query layer's answer, put in the words of the command line: "quire: "
// before a complaint, and the pointer to --help after a usage error.
#include "top/query_command.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include "store/data_file.hpp"
#include "store/loader.hpp"
#include "text/utf8.hpp"
#include "top/starting_place.hpp"

namespace quire::top {
namespace {

CommandLineAnswer Complaint(const std::string& complaint, int status) {
  CommandLineAnswer answer;
  answer.standardError = "quire: " + complaint + "\n";
  if (status == UsageStatus) {
    answer.standardError += TryHelpLine;
  }
  answer.status = status;
  return answer;
}

}  // namespace

CommandLineAnswer AnswerQuery(const QueryRequest& request, const query::Output& output) {
  const std::string operand =
      request.file ? *request.file
                   : store::ResolveDataFileName({}, store::DefaultDataFileName).string();
  const std::string shownName = text::EscapedForMessage(operand);
  const StartingPlace place = EnterStartingPlace(operand);
  if (!place.failure.empty()) {
    return Complaint(place.failure, query::NothingFoundStatus);
  }
  if (!place.file) {
    return Complaint(shownName + ": " + std::strerror(EISDIR),  // NOLINT(concurrency-mt-unsafe)
                     query::NothingFoundStatus);
  }
  const query::Answer found =
      query::AnswerFile(*place.file, shownName, request.text, request.format, output);
  if (!found.complaint.empty()) {
    return Complaint(found.complaint, found.status);
  }
  CommandLineAnswer answer;
  answer.status = found.status;
  return answer;
}

}  // namespace quire::top
