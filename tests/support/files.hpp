// Helpers for tests that look at files on disk: the scratch directory that
// every test and benchmark makes its files in, which cleans up after itself;
// a file's exact bytes; a snapshot of a directory's entries (names, kinds,
// sizes, modes, contents, link targets) to show that an operation changed
// nothing and left no temporary behind; and a small file system that really
// runs full.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace quire::testing {

// A directory of its own for a test: `prefix`, a dash and six random
// characters, made under `parent` (the system's temporary directory when
// none is named), and removed with everything in it at the end.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(std::string_view prefix = "quire-files",
                            const std::filesystem::path& parent = {});
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ScratchDirectory(ScratchDirectory&&) = delete;
  ScratchDirectory& operator=(ScratchDirectory&&) = delete;
  ~ScratchDirectory();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path At(const std::filesystem::path& name) const {
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
};

// The file's bytes; nothing when it cannot be read.
std::optional<std::string> ReadBytes(const std::filesystem::path& file);
// Writes exactly these bytes, replacing the file; throws on failure.
void WriteBytes(const std::filesystem::path& file, std::string_view bytes);

struct EntryFacts {
  char kind = '?';  // 'f' file, 'd' directory, 'l' link, 'p' FIFO, '?' other
  std::uintmax_t size = 0;
  mode_t mode = 0;      // permission bits
  std::string content;  // a file's bytes, a link's target
  uid_t owner = 0;
  gid_t group = 0;

  friend bool operator==(const EntryFacts&, const EntryFacts&) = default;
};

// The entries of one directory, not descending, links not followed.
using DirectorySnapshot = std::map<std::string, EntryFacts>;
DirectorySnapshot Snapshot(const std::filesystem::path& directory);

// A 64 KiB tmpfs mounted on an existing directory for the length of a scope,
// so that a disk really runs full. Mounting needs root (CAP_SYS_ADMIN); when
// it is refused, mounted() is false and why() says what the kernel said.
class SmallDisk {
 public:
  explicit SmallDisk(std::filesystem::path where);
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  SmallDisk(SmallDisk&&) = delete;
  SmallDisk& operator=(SmallDisk&&) = delete;
  ~SmallDisk();

  [[nodiscard]] bool mounted() const { return mounted_; }
  [[nodiscard]] const std::string& why() const { return why_; }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
  std::string why_;
};

// Readable failure messages.
void PrintTo(const EntryFacts& facts, std::ostream* out);

}  // namespace quire::testing
