// Writing one whole file so that it either appears complete or not at all.
// The bytes go to a temporary file beside the target, which is flushed,
// synced and renamed over the target only when the caller commits; a failure
// or an abandoned write removes the temporary and leaves the old file as it
// was. The caller learns which step failed, because each step has its own
// place in the messages. The system calls sit behind `SystemCalls` so that
// tests can make any one of them fail on cue: a real disk cannot, and tests
// run as root, which ignores permissions.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quire::files {

// The steps of writing a file, in the order they happen.
enum class OutputStep : std::uint8_t {
  Create,         // looking at the target, creating the temporary beside it
  Write,          // handing bytes to the temporary
  Flush,          // writing out what is still buffered, on commit
  Sync,           // fsync of the temporary
  Close,          // closing the temporary
  Rename,         // putting the temporary in the target's place
  SyncDirectory,  // fsync of the directory; the new file is in place already
};

// Where a write failed, and the errno-style reason.
struct OutputFailure {
  OutputStep step = OutputStep::Create;
  int error = 0;

  friend bool operator==(const OutputFailure&, const OutputFailure&) = default;
};

// One file written from start to end. Begin, then any number of Writes, then
// Commit; or Abandon (the destructor abandons what was not committed). After
// a failure every further call fails too, and the temporary is gone already.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&&) = delete;
  OutputFile& operator=(OutputFile&&) = delete;
  virtual ~OutputFile() = default;

  // Starts writing the file at `target`. A symbolic link is followed to the
  // file it names (created when missing), and the link stays. Fails, at the
  // Create step, when the target exists but is not a regular file or is not
  // writable, or when the temporary cannot be made (unless the directory
  // only refuses new entries and the target exists: it is then written in
  // place, which is not atomic).
  virtual bool Begin(const std::filesystem::path& target) = 0;
  // Appends bytes. They are buffered; a failure while passing the buffer on
  // is a failure of this call, at the Write step.
  virtual bool Write(std::string_view bytes) = 0;
  // Hands what is buffered to the file now, so that a caller can tell which
  // of its bytes a full disk refused; a failure is at the Write step.
  virtual bool Flush() = 0;
  // Flushes, syncs, gives the file its mode and renames it over the target.
  // A new file gets 0666 less the umask; a replaced one keeps its mode, and
  // its owner and group where permitted. On failure before the rename the
  // old target is untouched; a failing directory sync (the last step) leaves
  // the new file in place but still reports the failure.
  virtual bool Commit() = 0;
  // Drops the temporary. Harmless when nothing is pending.
  virtual void Abandon() = 0;

  // The first failure, if any.
  [[nodiscard]] virtual std::optional<OutputFailure> Failure() const = 0;
};

// Makes output files; the seam through which a command gets its file.
class OutputFiles {
 public:
  OutputFiles() = default;
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  OutputFiles(OutputFiles&&) = delete;
  OutputFiles& operator=(OutputFiles&&) = delete;
  virtual ~OutputFiles() = default;

  virtual std::unique_ptr<OutputFile> Create() = 0;
};

// The system calls that can fail while a file is written, one each. The
// real ones retry on EINTR; every call returns -1 with errno set on failure.
class SystemCalls {
 public:
  SystemCalls() = default;
  SystemCalls(const SystemCalls&) = delete;
  SystemCalls& operator=(const SystemCalls&) = delete;
  SystemCalls(SystemCalls&&) = delete;
  SystemCalls& operator=(SystemCalls&&) = delete;
  virtual ~SystemCalls() = default;

  // open(directory, O_WRONLY | O_TMPFILE | O_CLOEXEC, mode): a file with no
  // name, which vanishes with its last descriptor until it is linked.
  virtual int CreateUnnamed(const char* directory, mode_t mode);
  // open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode)
  virtual int CreateExclusive(const char* path, mode_t mode);
  // Gives the unnamed file open as `fd` the name `path` (which must be free).
  virtual int Link(int fd, const char* path);
  // open(path, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC): the target
  // itself, written in place where no temporary can be made beside it.
  virtual int OpenExisting(const char* path);
  virtual ssize_t Write(int fd, const void* data, std::size_t size);
  virtual int Fsync(int fd);
  virtual int Close(int fd);
  virtual int Rename(const char* from, const char* to);
};

// Output files on the real file system.
class PosixOutputFiles final : public OutputFiles {
 public:
  // Bytes held before they are written: enough for a full data file in one
  // write.
  static constexpr std::size_t DefaultBufferSize = std::size_t{1} << 20;

  // On the real system calls, which the files it makes share with it: they
  // must not outlive it.
  explicit PosixOutputFiles(std::size_t bufferSize = DefaultBufferSize);
  // On `calls` (tests' calls that fail on cue), which must outlive the files.
  explicit PosixOutputFiles(SystemCalls& calls, std::size_t bufferSize = DefaultBufferSize);

  std::unique_ptr<OutputFile> Create() override;

 private:
  SystemCalls realCalls_;
  SystemCalls* calls_;
  std::size_t bufferSize_;
};

}  // namespace quire::files
