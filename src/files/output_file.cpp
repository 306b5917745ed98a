// The output file on a POSIX file system. The temporary is a file in the
// target's own directory, so that the final rename stays on one file system.
// Where the file system can, it has no name until it is complete (O_TMPFILE):
// a program killed in the middle of a write, by any signal, leaves nothing
// behind, as the kernel drops a file that no name and no descriptor holds.
// It is linked under a hidden name just before the rename. Elsewhere the
// temporary is a hidden entry from the start, which an abandoned write
// removes. Either way it is created with mode 0666, which lets the kernel
// apply the umask (and any default ACL of the directory) exactly as for a
// file created in place; a hidden name is fresh and random, taken with
// O_EXCL, and the listing of data files never shows it. All bytes collect
// in one buffer, so a whole data file costs two writes (its records, then
// its end marker, so that a full disk is reported at the right bytes) and
// one fsync.
//
// A directory the user may not add to still allows writing a file in it that
// the user may write. There no temporary can be made, so the file is written
// in place: emptied at its first new byte, written, synced. That one case is
// not atomic: a failure after the first byte leaves the file cut short.
#include "files/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <utility>

namespace quire::files {
namespace {

namespace fs = std::filesystem;

// Links followed before the target counts as a loop, as the kernel does.
constexpr int MaxLinkHops = 40;
// Temporary names tried before giving up on finding a free one.
constexpr int MaxNameTries = 100;
constexpr std::size_t SuffixLength = 6;
constexpr mode_t NewFileMode = 0666;
constexpr mode_t ModeBits = 07777;

// The directory that holds `path`: "." for a bare name.
fs::path DirectoryOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// Whether the kernel's protected-symlinks rule would refuse to follow this
// link: it stands in a sticky, world-writable directory (/tmp) and belongs
// neither to the user nor to the directory's owner, so someone else may
// have planted it there. The rule guards only the links that open()
// follows; these are followed here, by hand, so the rule is kept here too.
bool PlantedLink(const fs::path& link, const struct stat& linkStatus) {
  struct stat directory {};
  const fs::path parent = DirectoryOf(link);
  if (stat(parent.c_str(), &directory) != 0) {
    return true;  // what cannot be checked is not followed
  }
  const bool stickyAndWorldWritable =
      (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
  return stickyAndWorldWritable && linkStatus.st_uid != geteuid() &&
         linkStatus.st_uid != directory.st_uid;
}

// The file a target path stands for once symbolic links in its last
// component are followed. A dangling link gives the path it names. A link
// that may have been planted (see PlantedLink) is refused with EACCES.
bool FollowLinks(fs::path path, fs::path& resolved, int& error) {
  for (int hop = 0; hop <= MaxLinkHops; ++hop) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
      if (errno == ENOENT) {
        resolved = std::move(path);
        return true;
      }
      error = errno;
      return false;
    }
    if (!S_ISLNK(status.st_mode)) {
      resolved = std::move(path);
      return true;
    }
    if (PlantedLink(path, status)) {
      error = EACCES;
      return false;
    }
    std::array<char, PATH_MAX> text{};
    const ssize_t length = readlink(path.c_str(), text.data(), text.size());
    if (length < 0 || static_cast<std::size_t>(length) >= text.size()) {
      error = length < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    const fs::path link(std::string(text.data(), static_cast<std::size_t>(length)));
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  error = ELOOP;
  return false;
}

std::string RandomSuffix(std::mt19937& engine) {
  static constexpr std::string_view Alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, Alphabet.size() - 1);
  std::string suffix(SuffixLength, ' ');
  for (char& c : suffix) {
    c = Alphabet[pick(engine)];
  }
  return suffix;
}

// ".<name>.XXXXXX" beside the target, the name shortened to fit NAME_MAX.
fs::path TemporaryName(const fs::path& target, std::mt19937& engine) {
  std::string name = target.filename().string();
  const std::size_t room = NAME_MAX - SuffixLength - 2;
  if (name.size() > room) {
    name.resize(room);
  }
  return target.parent_path() / ("." + name + "." + RandomSuffix(engine));
}

class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(SystemCalls& calls, std::size_t bufferSize)
      : calls_(&calls), bufferSize_(bufferSize) {}
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;
  PosixOutputFile(PosixOutputFile&&) = delete;
  PosixOutputFile& operator=(PosixOutputFile&&) = delete;
  ~PosixOutputFile() override { DropTemporary(); }

  bool Begin(const fs::path& target) override;
  bool Write(std::string_view bytes) override;
  bool Flush() override;
  bool Commit() override;
  void Abandon() override {
    DropTemporary();
    if (state_ != State::Failed) {
      state_ = State::Done;
    }
  }
  [[nodiscard]] std::optional<OutputFailure> Failure() const override { return failure_; }

 private:
  enum class State : std::uint8_t { Idle, Writing, Done, Failed };

  bool Fail(OutputStep step, int error);
  // Looks at what is at the target now; false with errno when it must not
  // be replaced.
  bool CheckTarget();
  bool CreateTemporary();
  // Opens the target itself for writing, when no temporary can be made.
  bool OpenInPlace();
  // Empties a target written in place, before its first new byte.
  bool TruncateOnce();
  bool CommitInPlace();
  // Finds a free hidden name beside the target that `take` can claim.
  bool NameTemporary(const std::function<bool(const char*)>& take);
  bool WriteAll(const char* data, std::size_t size);
  bool FlushBuffer();
  void KeepOldOwnerAndMode();
  bool SyncDirectory();
  void DropTemporary();

  SystemCalls* calls_;
  std::size_t bufferSize_;
  State state_ = State::Idle;
  std::optional<OutputFailure> failure_;
  fs::path target_;     // the file to replace, links followed
  fs::path temporary_;  // the hidden name; empty while unnamed, once renamed or removed
  int fd_ = -1;
  bool inPlace_ = false;  // the target itself is written, not a temporary
  bool truncated_ = false;
  std::string buffer_;
  std::optional<struct stat> old_;  // the file replaced, if there is one
};

bool PosixOutputFile::Fail(OutputStep step, int error) {
  if (!failure_) {
    failure_ = OutputFailure{step, error};
  }
  state_ = State::Failed;
  DropTemporary();
  return false;
}

void PosixOutputFile::DropTemporary() {
  if (fd_ >= 0) {
    calls_->Close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
  std::string().swap(buffer_);
}

bool PosixOutputFile::CheckTarget() {
  struct stat status {};
  if (lstat(target_.c_str(), &status) != 0) {
    return errno == ENOENT;
  }
  if (!S_ISREG(status.st_mode)) {
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  // The rename would replace a read-only file; refuse it as opening it
  // for writing would.
  if (faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
    return false;
  }
  old_ = status;
  return true;
}

bool PosixOutputFile::CreateTemporary() {
  // Linking an unnamed file goes through /proc; without it, or on a file
  // system that has no unnamed files, the temporary has a name throughout.
  if (access("/proc/self/fd", X_OK) == 0) {
    const fs::path directory = DirectoryOf(target_);
    const int fd = calls_->CreateUnnamed(directory.c_str(), NewFileMode);
    if (fd >= 0) {
      fd_ = fd;
      return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return false;
    }
  }
  return NameTemporary([this](const char* name) {
    const int fd = calls_->CreateExclusive(name, NewFileMode);
    if (fd >= 0) {
      fd_ = fd;
    }
    return fd >= 0;
  });
}

bool PosixOutputFile::NameTemporary(const std::function<bool(const char*)>& take) {
  // Seeded afresh for each file: the names need only be unlikely to meet a
  // file that is there already, and O_EXCL (or link) catches the ones that do.
  std::mt19937 engine{std::random_device{}()};
  for (int attempt = 0; attempt < MaxNameTries; ++attempt) {
    fs::path name = TemporaryName(target_, engine);
    if (take(name.c_str())) {
      temporary_ = std::move(name);
      return true;
    }
    if (errno != EEXIST) {
      return false;
    }
  }
  errno = EEXIST;
  return false;
}

bool PosixOutputFile::Begin(const fs::path& target) {
  if (state_ != State::Idle) {
    return Fail(OutputStep::Create, EINVAL);
  }
  int error = 0;
  if (target.empty() || !FollowLinks(target, target_, error)) {
    return Fail(OutputStep::Create, target.empty() ? ENOENT : error);
  }
  if (target_.filename().empty()) {
    return Fail(OutputStep::Create, EISDIR);  // "name/" names a directory
  }
  try {
    buffer_.reserve(bufferSize_);  // first: without the memory nothing is created
  } catch (const std::bad_alloc&) {
    return Fail(OutputStep::Create, ENOMEM);
  }
  if (!CheckTarget()) {
    return Fail(OutputStep::Create, errno);
  }
  if (!CreateTemporary()) {
    // A directory that takes no new entry may still hold a file the user
    // may write: that file is written where it stands.
    const int error = errno;
    const bool refused = error == EACCES || error == EPERM;
    if (!refused || !old_ || !OpenInPlace()) {
      return Fail(OutputStep::Create, error);
    }
  }
  state_ = State::Writing;
  return true;
}

bool PosixOutputFile::OpenInPlace() {
  const int fd = calls_->OpenExisting(target_.c_str());
  if (fd < 0) {
    return false;
  }
  fd_ = fd;
  inPlace_ = true;
  return true;
}

bool PosixOutputFile::TruncateOnce() {
  if (!inPlace_ || truncated_) {
    return true;
  }
  if (ftruncate(fd_, 0) != 0) {
    return false;
  }
  truncated_ = true;
  return true;
}

bool PosixOutputFile::WriteAll(const char* data, std::size_t size) {
  if (size > 0 && !TruncateOnce()) {
    return false;
  }
  while (size > 0) {
    const ssize_t written = calls_->Write(fd_, data, size);
    if (written < 0) {
      return false;
    }
    if (written == 0) {
      errno = EIO;  // a regular file that takes nothing will not take more
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool PosixOutputFile::FlushBuffer() {
  const bool written = WriteAll(buffer_.data(), buffer_.size());
  buffer_.clear();
  return written;
}

bool PosixOutputFile::Write(std::string_view bytes) {
  if (state_ != State::Writing) {
    return Fail(OutputStep::Write, EBADF);
  }
  if (buffer_.size() + bytes.size() > bufferSize_) {
    if (!FlushBuffer()) {
      return Fail(OutputStep::Write, errno);
    }
    if (bytes.size() >= bufferSize_) {
      return WriteAll(bytes.data(), bytes.size()) || Fail(OutputStep::Write, errno);
    }
  }
  try {
    buffer_.append(bytes);
  } catch (const std::bad_alloc&) {
    return Fail(OutputStep::Write, ENOMEM);
  }
  return true;
}

bool PosixOutputFile::Flush() {
  if (state_ != State::Writing) {
    return Fail(OutputStep::Write, EBADF);
  }
  return FlushBuffer() || Fail(OutputStep::Write, errno);
}

void PosixOutputFile::KeepOldOwnerAndMode() {
  if (!old_) {
    return;  // a new file keeps what creating it gave
  }
  // Owner and group only where permitted; the group alone may still be.
  // Changing the owner clears set-id bits, so the mode comes after it.
  // Where neither is permitted, the file keeps the writer's owner and group.
  [[maybe_unused]] const bool kept = fchown(fd_, old_->st_uid, old_->st_gid) == 0 ||
                                     fchown(fd_, static_cast<uid_t>(-1), old_->st_gid) == 0;
}

bool PosixOutputFile::SyncDirectory() {
  const fs::path directory = DirectoryOf(target_);
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return true;  // an unreadable directory cannot be synced; the rename stands
  }
  const bool synced = calls_->Fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
  const int error = errno;
  close(fd);
  errno = error;
  return synced;
}

bool PosixOutputFile::Commit() {
  if (state_ != State::Writing) {
    return Fail(OutputStep::Flush, EBADF);
  }
  if (!FlushBuffer() || !TruncateOnce()) {
    return Fail(OutputStep::Flush, errno);
  }
  if (inPlace_) {
    return CommitInPlace();
  }
  KeepOldOwnerAndMode();
  if (old_ && fchmod(fd_, old_->st_mode & ModeBits) != 0) {
    return Fail(OutputStep::Sync, errno);
  }
  if (calls_->Fsync(fd_) != 0) {
    return Fail(OutputStep::Sync, errno);
  }
  if (temporary_.empty() &&
      !NameTemporary([this](const char* name) { return calls_->Link(fd_, name) == 0; })) {
    return Fail(OutputStep::Rename, errno);
  }
  const int fd = std::exchange(fd_, -1);
  if (calls_->Close(fd) != 0) {
    return Fail(OutputStep::Close, errno);
  }
  if (calls_->Rename(temporary_.c_str(), target_.c_str()) != 0) {
    return Fail(OutputStep::Rename, errno);
  }
  temporary_.clear();
  std::string().swap(buffer_);
  if (!SyncDirectory()) {
    return Fail(OutputStep::SyncDirectory, errno);
  }
  state_ = State::Done;
  return true;
}

bool PosixOutputFile::CommitInPlace() {
  if (calls_->Fsync(fd_) != 0) {
    return Fail(OutputStep::Sync, errno);
  }
  if (calls_->Close(std::exchange(fd_, -1)) != 0) {
    return Fail(OutputStep::Close, errno);
  }
  std::string().swap(buffer_);
  state_ = State::Done;
  return true;
}

}  // namespace

int SystemCalls::OpenExisting(const char* path) {
  int fd = -1;
  do {
    fd = open(path, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int SystemCalls::CreateUnnamed(const char* directory, mode_t mode) {
  int fd = -1;
  do {
    fd = open(directory, O_WRONLY | O_TMPFILE | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int SystemCalls::Link(int fd, const char* path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW);
}

int SystemCalls::CreateExclusive(const char* path, mode_t mode) {
  int fd = -1;
  do {
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t SystemCalls::Write(int fd, const void* data, std::size_t size) {
  ssize_t written = -1;
  do {
    written = write(fd, data, size);
  } while (written < 0 && errno == EINTR);
  return written;
}

int SystemCalls::Fsync(int fd) {
  int result = -1;
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

int SystemCalls::Close(int fd) {
  // On Linux the descriptor is gone even when close reports EINTR.
  return close(fd) != 0 && errno != EINTR ? -1 : 0;
}

int SystemCalls::Rename(const char* from, const char* to) {
  return rename(from, to);
}

PosixOutputFiles::PosixOutputFiles(std::size_t bufferSize)
    : calls_(&realCalls_), bufferSize_(bufferSize) {}

PosixOutputFiles::PosixOutputFiles(SystemCalls& calls, std::size_t bufferSize)
    : calls_(&calls), bufferSize_(bufferSize) {}

std::unique_ptr<OutputFile> PosixOutputFiles::Create() {
  return std::make_unique<PosixOutputFile>(*calls_, bufferSize_);
}

}  // namespace quire::files
