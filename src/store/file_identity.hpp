// Which file a path stands for, by its device and inode: the same file
// whatever name reaches it (another letter case, a link, a path through a
// parent directory). Kept for the loaded data file, so that a write can tell
// that its target is that file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quire::store {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The file `path` names, links followed; nothing when there is none (or it
// cannot be looked at).
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

}  // namespace quire::store
