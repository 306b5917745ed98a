// CupsPrinter: each job has a connection of its own to the scheduler. The
// document is uploaded on it as the lines come, so a job dropped halfway is
// dropped by closing that connection in the middle of the upload and then
// cancelling the job on a fresh one; the scheduler never sees a complete
// document and prints nothing. The scheduler takes text as UTF-8, so the
// code page 437 bytes are converted after the line rule has been applied.
//
// libcups is opened on the first print, not when the program starts: it
// brings some thirty libraries with it (Kerberos, GnuTLS, Avahi, D-Bus,
// systemd, ...), whose loading would cost most of the start-up time and
// footprint of a run that never prints. A system without it has a printer
// that is never ready.
#include "printer/cups_printer.hpp"

#include <cups/cups.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/socket.h>

#include <bit>
#include <csignal>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "printer/destination.hpp"

namespace quire::printer {

// The libcups functions the printer calls, looked up in the library opened
// on first use. The library stays loaded to the end of the process: libcups
// keeps per-thread state and handlers that must not outlive its code.
struct CupsPrinter::Library {
  decltype(&::cupsServer) server = nullptr;
  decltype(&::ippPort) port = nullptr;
  decltype(&::cupsEncryption) encryption = nullptr;
  decltype(&::httpConnect2) connect = nullptr;
  decltype(&::httpClose) close = nullptr;
  decltype(&::httpSetTimeout) setTimeout = nullptr;
  decltype(&::cupsSetPasswordCB2) setPasswordCallback = nullptr;
  decltype(&::cupsGetNamedDest) getNamedDest = nullptr;
  decltype(&::cupsGetOption) getOption = nullptr;
  decltype(&::cupsFreeDests) freeDests = nullptr;
  decltype(&::cupsCreateJob) createJob = nullptr;
  decltype(&::cupsStartDocument) startDocument = nullptr;
  decltype(&::cupsWriteRequestData) writeRequestData = nullptr;
  decltype(&::cupsFinishDocument) finishDocument = nullptr;
  decltype(&::cupsCancelJob2) cancelJob = nullptr;

  // Every function, or nothing when the library or one of them is missing.
  static std::unique_ptr<Library> Open(const std::string& name) {
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
      return nullptr;
    }
    auto library = std::make_unique<Library>();
    const bool found = Find(handle, "cupsServer", library->server) &&
                       Find(handle, "ippPort", library->port) &&
                       Find(handle, "cupsEncryption", library->encryption) &&
                       Find(handle, "httpConnect2", library->connect) &&
                       Find(handle, "httpClose", library->close) &&
                       Find(handle, "httpSetTimeout", library->setTimeout) &&
                       Find(handle, "cupsSetPasswordCB2", library->setPasswordCallback) &&
                       Find(handle, "cupsGetNamedDest", library->getNamedDest) &&
                       Find(handle, "cupsGetOption", library->getOption) &&
                       Find(handle, "cupsFreeDests", library->freeDests) &&
                       Find(handle, "cupsCreateJob", library->createJob) &&
                       Find(handle, "cupsStartDocument", library->startDocument) &&
                       Find(handle, "cupsWriteRequestData", library->writeRequestData) &&
                       Find(handle, "cupsFinishDocument", library->finishDocument) &&
                       Find(handle, "cupsCancelJob2", library->cancelJob);
    ::dlclose(handle);  // RTLD_NODELETE: only the reference goes
    if (!found) {
      return nullptr;
    }
    return library;
  }

  template <typename Function>
  static bool Find(void* handle, const char* name, Function& function) {
    void* symbol = ::dlsym(handle, name);
    function = std::bit_cast<Function>(symbol);
    return symbol != nullptr;
  }
};

namespace {

// How long connecting to the scheduler, and then each wait for it to take
// or answer a request, may take before the printer counts as not ready. A
// scheduler that is stopped or wedged still accepts connections (the kernel
// queues them), so without the second bound a print would sit in libcups'
// own time-out of a minute and more, with the keys dead.
constexpr int ConnectTimeoutMs = 10000;
constexpr double WaitTimeoutSeconds = 10.0;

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

// Asked by libcups when a wait on the connection has timed out: giving up
// fails the request under way.
int GiveUp(http_t* /*http*/, void* /*data*/) {
  return 0;
}

http_t* ConnectToScheduler(const CupsPrinter::Library& cups) {
  http_t* http = cups.connect(cups.server(), cups.port(), nullptr, AF_UNSPEC, cups.encryption(), 1,
                              ConnectTimeoutMs, nullptr);
  if (http != nullptr) {
    cups.setTimeout(http, WaitTimeoutSeconds, GiveUp, nullptr);
  }
  return http;
}

// Cancels a job on a connection of its own; the job's connection may be in
// the middle of a request or gone.
void CancelOnScheduler(const CupsPrinter::Library& cups, const std::string& queue, int jobId) {
  http_t* http = ConnectToScheduler(cups);
  if (http == nullptr) {
    return;
  }
  cups.cancelJob(http, queue.c_str(), jobId, 0);
  cups.close(http);
}

}  // namespace

struct CupsPrinter::Job {
  http_t* http = nullptr;
  std::string queue;
  int id = 0;
  bool documentOpen = false;
};

CupsPrinter::CupsPrinter(std::string library) : library_(std::move(library)) {}

CupsPrinter::~CupsPrinter() {
  CancelJob();
}

bool CupsPrinter::StartJob(std::string_view title) {
  CancelJob();
  if (!cups_) {
    cups_ = Library::Open(library_);
    if (!cups_) {
      return false;
    }
  }
  const Library& cups = *cups_;
  const SigpipeGuard guard;
  cups.setPasswordCallback(NoPassword, nullptr);  // kept per thread by libcups

  auto job = std::make_unique<Job>();
  job->http = ConnectToScheduler(cups);
  if (job->http == nullptr) {
    return false;
  }
  const auto closeConnection = [&job, &cups] {
    cups.close(job->http);
    job->http = nullptr;
  };

  cups_dest_t* dest = cups.getNamedDest(job->http, nullptr, nullptr);
  if (dest == nullptr) {
    closeConnection();
    return false;
  }
  job->queue = dest->name;
  const auto attribute = [&cups, dest](std::string_view name) -> std::optional<std::string_view> {
    const char* value = cups.getOption(std::string(name).c_str(), dest->num_options, dest->options);
    return value == nullptr ? std::nullopt : std::optional<std::string_view>(value);
  };
  const bool ready = DestinationReady({.printerState = attribute(PrinterStateAttribute),
                                       .acceptingJobs = attribute(AcceptingJobsAttribute)});
  cups.freeDests(1, dest);  // the attributes' texts go with it
  if (!ready) {
    closeConnection();
    return false;
  }

  const std::string name{title};
  job->id = cups.createJob(job->http, job->queue.c_str(), name.c_str(), 0, nullptr);
  if (job->id == 0) {
    closeConnection();
    return false;
  }
  if (cups.startDocument(job->http, job->queue.c_str(), job->id, name.c_str(), CUPS_FORMAT_TEXT,
                         1) != HTTP_STATUS_CONTINUE) {
    closeConnection();
    CancelOnScheduler(cups, job->queue, job->id);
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
  const std::string bytes = ChannelBytes(text);
  const SigpipeGuard guard;
  if (cups_->writeRequestData(job_->http, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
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
  if (cups_->finishDocument(job_->http, job_->queue.c_str()) > IPP_STATUS_OK_CONFLICTING) {
    return false;  // still open: CancelJob drops what the scheduler kept
  }
  cups_->close(job_->http);
  job_.reset();
  return true;
}

void CupsPrinter::CancelJob() noexcept {
  if (!job_) {
    return;
  }
  const SigpipeGuard guard;
  // Closing first ends an upload under way without a complete document.
  cups_->close(job_->http);
  CancelOnScheduler(*cups_, job_->queue, job_->id);
  job_.reset();
}

}  // namespace quire::printer
