// A printer for tests that keeps what it is given: every job with its title,
// the exact channel bytes of each accepted line and how the job ended. It can
// be made not ready, to refuse a given line of a job, or to fail when a job
// is finished, so the print command's failure paths can be driven.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "printer/printer.hpp"

namespace quire::testing {

class FakePrinter final : public printer::Printer {
 public:
  enum class JobEnd { Open, Finished, Cancelled };

  struct Job {
    std::string title;
    // One entry per accepted SendLine: printer::ChannelBytes of the text.
    std::vector<std::string> lines;
    JobEnd end = JobEnd::Open;
  };

  // While not ready, StartJob refuses and no job is recorded.
  void SetReady(bool ready) { ready_ = ready; }
  // Every later job refuses its `line`th line (counted from 1) and every line
  // after it, and then does not finish; 0 accepts all lines.
  void RefuseLine(int line) { refusedLine_ = line; }
  // While set, FinishJob fails and the job stays open.
  void FailFinish(bool fail) { failFinish_ = fail; }

  [[nodiscard]] const std::vector<Job>& Jobs() const { return jobs_; }
  // CancelJob calls that dropped an open job.
  [[nodiscard]] int Cancels() const { return cancels_; }
  // What came out on paper: the bytes of the finished jobs, in order.
  [[nodiscard]] std::string Paper() const;

  bool StartJob(std::string_view title) override;
  bool SendLine(std::string_view text) override;
  bool FinishJob() override;
  void CancelJob() noexcept override;

 private:
  Job* OpenJob();

  std::vector<Job> jobs_;
  bool ready_ = true;
  int refusedLine_ = 0;
  bool failFinish_ = false;
  int cancels_ = 0;
  int linesOffered_ = 0;  // SendLine calls in the open job
  bool refused_ = false;  // the open job has refused a line
};

}  // namespace quire::testing
