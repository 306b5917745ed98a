// A file's identity from stat(), which follows links as opening the file does.
#include "store/file_identity.hpp"

#include <sys/stat.h>

namespace quire::store {

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return FileIdentity{.device = static_cast<std::uint64_t>(status.st_dev),
                      .inode = static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace quire::store
