// The line printer reached through the CUPS scheduler: the printout goes to
// the user's default destination as one plain-text job. The printer counts
// as not ready when there is no scheduler or no default destination, when
// that queue is stopped, or when it refuses new jobs, and when libcups
// cannot be loaded (it is opened on the first print).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "printer/printer.hpp"

namespace quire::printer {

class CupsPrinter final : public Printer {
 public:
  // libcups's run-time name, as its package installs it.
  static constexpr std::string_view DefaultLibrary = "libcups.so.2";

  // `library` is the shared library opened on the first print.
  explicit CupsPrinter(std::string library = std::string{DefaultLibrary});
  CupsPrinter(const CupsPrinter&) = delete;
  CupsPrinter& operator=(const CupsPrinter&) = delete;
  CupsPrinter(CupsPrinter&&) = delete;
  CupsPrinter& operator=(CupsPrinter&&) = delete;
  // A job still open is cancelled.
  ~CupsPrinter() override;

  // Looks up the default destination (LPDEST, PRINTER, lpoptions, then the
  // scheduler's default) and creates a job on it with one text/plain
  // document under way.
  bool StartJob(std::string_view title) override;
  bool SendLine(std::string_view text) override;
  bool FinishJob() override;
  void CancelJob() noexcept override;

  // The libcups functions in use, opened by the first StartJob.
  struct Library;

 private:
  struct Job;
  std::string library_;
  std::unique_ptr<Library> cups_;
  std::unique_ptr<Job> job_;
};

}  // namespace quire::printer
