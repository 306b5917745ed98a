// The recording printer. Refused lines are not recorded: the job holds what
// the printer took. As with a real printer, a job that has refused a line
// does not finish.
#include "support/fake_printer.hpp"

namespace quire::testing {

FakePrinter::Job* FakePrinter::OpenJob() {
  if (jobs_.empty() || jobs_.back().end != JobEnd::Open) {
    return nullptr;
  }
  return &jobs_.back();
}

std::string FakePrinter::Paper() const {
  std::string paper;
  for (const Job& job : jobs_) {
    if (job.end == JobEnd::Finished) {
      for (const std::string& line : job.lines) {
        paper += line;
      }
    }
  }
  return paper;
}

bool FakePrinter::StartJob(std::string_view title) {
  CancelJob();
  if (!ready_) {
    return false;
  }
  jobs_.push_back(Job{std::string(title), {}, JobEnd::Open});
  linesOffered_ = 0;
  refused_ = false;
  return true;
}

bool FakePrinter::SendLine(std::string_view text) {
  Job* job = OpenJob();
  if (job == nullptr) {
    return false;
  }
  ++linesOffered_;
  if (refusedLine_ > 0 && linesOffered_ >= refusedLine_) {
    refused_ = true;
    return false;
  }
  job->lines.push_back(printer::ChannelBytes(text));
  return true;
}

bool FakePrinter::FinishJob() {
  Job* job = OpenJob();
  if (job == nullptr || failFinish_ || refused_) {
    return false;
  }
  job->end = JobEnd::Finished;
  return true;
}

void FakePrinter::CancelJob() noexcept {
  if (Job* job = OpenJob()) {
    job->end = JobEnd::Cancelled;
    ++cancels_;
  }
}

}  // namespace quire::testing
