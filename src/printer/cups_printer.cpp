// CupsPrinter: each job has a connection of its own to the scheduler. The
// document is uploaded on it as the lines come, so a job dropped halfway is
// dropped by closing that connection in the middle of the upload and then
// cancelling the job on a fresh one; the scheduler never sees a complete
// document and prints nothing. The scheduler takes text as UTF-8, so the
// code page 437 bytes are converted after the line rule has been applied.
#include "printer/cups_printer.hpp"

#include <cups/cups.h>
#include <pthread.h>
#include <sys/socket.h>

#include <csignal>
#include <ctime>
#include <string>

#include "console/cp437.hpp"

namespace quire::printer {
namespace {

// How long connecting to the scheduler may take before the printer counts
// as not ready.
constexpr int ConnectTimeoutMs = 10000;

// The IPP value of printer-state for a stopped queue. A stopped queue still
// accepts jobs and holds them silently, so it is checked before a job is
// made.
constexpr std::string_view StoppedState = "5";

// Guards each stretch of libcups calls. On its first connection libcups sets
// SIGPIPE to be ignored for the whole process, and that would outlive the
// print (a shell started later inherits it). So the disposition is put back
// afterwards; meanwhile SIGPIPE is held blocked, and one that a write to a
// vanished scheduler raised is swallowed, so a lost connection is a failed
// call and not the end of the program.
class SigpipeGuard {
 public:
  SigpipeGuard() noexcept {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
    sigaction(SIGPIPE, nullptr, &previousAction_);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    blocked_ = pthread_sigmask(SIG_BLOCK, &pipe, &previousMask_) == 0;
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;
  SigpipeGuard(SigpipeGuard&&) = delete;
  SigpipeGuard& operator=(SigpipeGuard&&) = delete;
  ~SigpipeGuard() {
    sigaction(SIGPIPE, &previousAction_, nullptr);
    if (!blocked_) {
      return;
    }
    if (!alreadyPending_) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec now{};
      while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
  }

 private:
  struct sigaction previousAction_ {};
  sigset_t previousMask_{};
  bool alreadyPending_ = false;
  bool blocked_ = false;
};

// The printer runs inside a full-screen program: libcups must never ask for
// a password on the terminal. A queue that wants one is not ready.
const char* NoPassword(const char* /*prompt*/, http_t* /*http*/, const char* /*method*/,
                       const char* /*resource*/, void* /*data*/) {
  return nullptr;
}

http_t* ConnectToScheduler() {
  return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                      ConnectTimeoutMs, nullptr);
}

// Cancels a job on a connection of its own; the job's connection may be in
// the middle of a request or gone.
void CancelOnScheduler(const std::string& queue, int jobId) {
  http_t* http = ConnectToScheduler();
  if (http == nullptr) {
    return;
  }
  cupsCancelJob2(http, queue.c_str(), jobId, 0);
  httpClose(http);
}

}  // namespace

struct CupsPrinter::Job {
  http_t* http = nullptr;
  std::string queue;
  int id = 0;
  bool documentOpen = false;
};

CupsPrinter::CupsPrinter() = default;

CupsPrinter::~CupsPrinter() {
  CancelJob();
}

bool CupsPrinter::StartJob(std::string_view title) {
  CancelJob();
  const SigpipeGuard guard;
  cupsSetPasswordCB2(NoPassword, nullptr);  // kept per thread by libcups

  auto job = std::make_unique<Job>();
  job->http = ConnectToScheduler();
  if (job->http == nullptr) {
    return false;
  }
  const auto closeConnection = [&job] {
    httpClose(job->http);
    job->http = nullptr;
  };

  cups_dest_t* dest = cupsGetNamedDest(job->http, nullptr, nullptr);
  if (dest == nullptr) {
    closeConnection();
    return false;
  }
  job->queue = dest->name;
  const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
  const bool stopped = state != nullptr && StoppedState == state;
  cupsFreeDests(1, dest);
  if (stopped) {
    closeConnection();
    return false;
  }

  const std::string name = console::Cp437ToUtf8(title);
  job->id = cupsCreateJob(job->http, job->queue.c_str(), name.c_str(), 0, nullptr);
  if (job->id == 0) {
    closeConnection();
    return false;
  }
  if (cupsStartDocument(job->http, job->queue.c_str(), job->id, name.c_str(), CUPS_FORMAT_TEXT,
                        1) != HTTP_STATUS_CONTINUE) {
    closeConnection();
    CancelOnScheduler(job->queue, job->id);
    return false;
  }
  job->documentOpen = true;
  job_ = std::move(job);
  return true;
}

bool CupsPrinter::SendLine(std::string_view text) {
  if (!job_ || !job_->documentOpen) {
    return false;
  }
  const std::string bytes = console::Cp437ToUtf8(ChannelBytes(text));
  const SigpipeGuard guard;
  if (cupsWriteRequestData(job_->http, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
    // The upload is broken off: nothing more goes in, and the job waits for
    // CancelJob.
    job_->documentOpen = false;
    return false;
  }
  return true;
}

bool CupsPrinter::FinishJob() {
  if (!job_ || !job_->documentOpen) {
    return false;
  }
  const SigpipeGuard guard;
  job_->documentOpen = false;
  if (cupsFinishDocument(job_->http, job_->queue.c_str()) > IPP_STATUS_OK_CONFLICTING) {
    return false;  // still open: CancelJob drops what the scheduler kept
  }
  httpClose(job_->http);
  job_.reset();
  return true;
}

void CupsPrinter::CancelJob() noexcept {
  if (!job_) {
    return;
  }
  const SigpipeGuard guard;
  // Closing first ends an upload under way without a complete document.
  httpClose(job_->http);
  CancelOnScheduler(job_->queue, job_->id);
  job_.reset();
}

}  // namespace quire::printer
