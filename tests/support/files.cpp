// The file helpers for tests, on plain POSIX calls so that they see exactly
// what is on disk: lstat for every entry, links left unfollowed.
#include "support/files.hpp"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace quire::testing {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory(std::string_view prefix, const fs::path& parent) {
  const fs::path under = parent.empty() ? fs::temp_directory_path() : parent;
  // mkdtemp fills in the six X's in place, so `pattern` ends up holding the name actually made.
  std::string pattern = (under / (std::string(prefix) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // A test may have taken the write permission away.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::optional<std::string> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Only bad() is checked, and the stream written into not at all, so an empty file comes back as
  // an empty string.
  if (in.bad()) {
    return std::nullopt;
  }
  return std::move(bytes).str();
}

void WriteBytes(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the check makes a failure while flushing the buffered bytes show up as well.
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

namespace {

EntryFacts FactsOf(const fs::path& entry) {
  struct stat status {};
  // lstat describes a link itself rather than what it points to; an entry that vanished between
  // listing and this call throws.
  if (lstat(entry.c_str(), &status) != 0) {
    throw std::runtime_error("cannot lstat " + entry.string());
  }
  EntryFacts facts;
  facts.size = static_cast<std::uintmax_t>(status.st_size);
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
  facts.mode = status.st_mode & 07777;
  facts.owner = status.st_uid;
  facts.group = status.st_gid;
  if (S_ISREG(status.st_mode)) {
    facts.kind = 'f';
    // An unreadable file still gets comparable content.
    facts.content = ReadBytes(entry).value_or("<unreadable>");
  } else if (S_ISDIR(status.st_mode)) {
    facts.kind = 'd';
    facts.size = 0;  // varies with the file system, says nothing here
  } else if (S_ISLNK(status.st_mode)) {
    facts.kind = 'l';
    std::array<char, PATH_MAX> target{};
    const ssize_t length = readlink(entry.c_str(), target.data(), target.size());
    // readlink does not end the name with a null byte, so the returned length bounds the copy; on
    // failure it returns -1 and the content stays empty.
    facts.content.assign(target.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
  } else if (S_ISFIFO(status.st_mode)) {
    facts.kind = 'p';
  }
  return facts;
}

}  // namespace

DirectorySnapshot Snapshot(const fs::path& directory) {
  DirectorySnapshot snapshot;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    // Keyed by name in a map, so two snapshots compare equal whatever order the directory lists
    // its entries in.
    snapshot.emplace(entry.path().filename().string(), FactsOf(entry.path()));
  }
  return snapshot;
}

SmallDisk::SmallDisk(fs::path where)
    : where_(std::move(where)),
      mounted_(mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=64k") == 0) {
  if (!mounted_) {
    // errno is read straight after the failed mount, before anything else can change it.
    why_ = std::string("mounting a tmpfs is not permitted here: ") + std::strerror(errno);
  }
}

SmallDisk::~SmallDisk() {
  if (mounted_) {
    // A detached unmount succeeds even while files on the tmpfs are still open; its result is
    // ignored.
    umount2(where_.c_str(), MNT_DETACH);
  }
}

void PrintTo(const EntryFacts& facts, std::ostream* out) {
  *out << facts.kind << " size " << facts.size << " mode 0" << std::oct << facts.mode << std::dec
       << " owner " << facts.owner << ':' << facts.group << " content \"";
  constexpr std::size_t Shown = 40;
  *out << facts.content.substr(0, Shown) << (facts.content.size() > Shown ? "...\"" : "\"");
}

}  // namespace quire::testing
