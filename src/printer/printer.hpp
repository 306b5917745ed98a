// The line printer as the print command sees it: one job at a time, text
// lines in, and a way to drop a job that is abandoned halfway. The command
// talks only to this interface; CupsPrinter reaches a real printer and the
// tests use a recording fake, so the printout can be checked byte for byte
// without paper.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quire::printer {

// The printer's line width: after this many characters the channel ends the
// printer line itself.
inline constexpr std::size_t LineWidth = 80;

// The bytes that one printed line of text puts on the printer channel: the
// text (UTF-8) in pieces of at most LineWidth characters, each ended by CR
// LF. A text of exactly LineWidth characters is followed by an empty printer
// line (the automatic line end comes first, then the text's own), and an
// empty text is a bare CR LF. A character is never split; bytes pass
// unchanged.
std::string ChannelBytes(std::string_view text);

class Printer {
 public:
  Printer() = default;
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  Printer(Printer&&) = delete;
  Printer& operator=(Printer&&) = delete;
  virtual ~Printer() = default;

  // Opens one job titled `title` (UTF-8). False when the printer is
  // not ready; then nothing was sent and no job is open. Opening a job while
  // another is open drops the other one first.
  virtual bool StartJob(std::string_view title) = 0;

  // Sends one printed line of text (UTF-8, without line end); the
  // channel breaks it at LineWidth and ends each printer line with CR LF, as
  // ChannelBytes gives them. False when the printer does not accept it, or
  // when no job is open. After a refusal the job takes no more lines and
  // does not finish; it waits to be cancelled.
  virtual bool SendLine(std::string_view text) = 0;

  // Ends the open job so that it prints. False when that fails (or no job is
  // open); the job is then still open for CancelJob.
  virtual bool FinishJob() = 0;

  // Drops the open job: nothing of it comes out. Does nothing when no job is
  // open, so it is safe to call at any time.
  virtual void CancelJob() noexcept = 0;
};

// One print job held for the length of a scope. The job is cancelled when the
// object goes away before Finish has succeeded: on an early return, on a
// refused line, and when an exception unwinds through the command (a key
// handler that abandons the printout). So the command never has to remember
// to drop a job it leaves.
class PrintJob {
 public:
  explicit PrintJob(Printer& printer) noexcept : printer_(printer) {}
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;
  PrintJob(PrintJob&&) = delete;
  PrintJob& operator=(PrintJob&&) = delete;
  ~PrintJob() { Cancel(); }

  // Printer::StartJob; false when the printer is not ready.
  bool Start(std::string_view title);
  // Printer::SendLine; false when the line is refused or no job is open.
  bool SendLine(std::string_view text);
  // Printer::FinishJob; once it succeeds the job is no longer this object's.
  bool Finish();
  // Drops the job now, if one is open.
  void Cancel() noexcept;

  [[nodiscard]] bool Open() const noexcept { return open_; }

 private:
  Printer& printer_;
  bool open_ = false;
};

}  // namespace quire::printer
