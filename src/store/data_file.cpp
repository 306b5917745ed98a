// The data file on disk, reading side. Names are typed the way users learned
// on 8.3 file systems (blank-padded fields, either slash, any letter case),
// so they are mapped onto the real entries one path component at a time.
// Only regular files are opened, and without blocking, so that a FIFO or a
// device named by mistake can neither hang the program nor feed it endless
// data. Lines are read through a fixed buffer with the file's own line-end
// rules and a bound on line length, so a huge file without line ends costs
// bounded memory and fails early.
//
// Which line ends a file has is decided once, when it is opened: a file made
// on DOS ends its lines with CR LF, and one made on Unix with line feeds and
// holds no carriage return at all. So the file is looked through for a
// carriage return first (with pread, leaving the read position alone); one
// found anywhere before the end of the data keeps the CR rules for the whole
// file, mixed line ends and lone carriage returns included.
#include "store/data_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace quire::store {
namespace {

constexpr char Nul = 0;
constexpr char Lf = 10;
constexpr char Cr = 13;
constexpr char CtrlZ = 26;

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// Only the ASCII letters have a case here; every other byte is itself.
char FoldCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

// Listing order: names compared with the letters' case folded, names that
// differ only in case by their exact bytes.
bool ListingOrder(const ListingEntry& a, const ListingEntry& b) {
  const auto folded = [](char c) { return static_cast<unsigned char>(FoldCase(c)); };
  const std::size_t common = std::min(a.name.size(), b.name.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (folded(a.name[i]) != folded(b.name[i])) {
      return folded(a.name[i]) < folded(b.name[i]);
    }
  }
  if (a.name.size() != b.name.size()) {
    return a.name.size() < b.name.size();
  }
  return a.name < b.name;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Calls visit(directory fd, entry name) for each entry but "." and "..".
// False when the directory cannot be opened or read to its end.
template <typename Visit>
bool ForEachEntry(const std::filesystem::path& directory, Visit&& visit) {
  const std::unique_ptr<DIR, DirCloser> dir(opendir(directory.empty() ? "." : directory.c_str()));
  if (!dir) {
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      return errno == 0;
    }
    const std::string_view name(static_cast<const char*>(entry->d_name));
    if (name != "." && name != "..") {
      visit(dirfd(dir.get()), name);
    }
  }
}

// The entry of `directory` that `typed` stands for: the exact spelling if
// present, else the first of those equal but for case. The typed name when
// the directory cannot be listed (it may still be searchable); nothing when
// no entry matches.
std::optional<std::string> MatchEntry(const std::filesystem::path& directory,
                                      const std::string& typed) {
  std::optional<std::string> best;
  bool exact = false;
  const bool listed = ForEachEntry(directory, [&](int /*fd*/, std::string_view entry) {
    if (exact || !EqualIgnoringCase(entry, typed)) {
      return;
    }
    exact = entry == typed;
    if (exact || !best || entry < *best) {
      best = std::string(entry);
    }
  });
  if (!listed) {
    return typed;
  }
  return best;
}

// An 8.3 name that ends in its full stop has no extension: "friends." is
// FRIENDS. A name of full stops only ("." and "..") stays what it is.
std::string WithoutEmptyExtension(const std::string& part) {
  if (part.ends_with('.') && part.find_first_not_of('.') != std::string::npos) {
    return part.substr(0, part.size() - 1);
  }
  return part;
}

}  // namespace

std::filesystem::path ResolveDataFileName(const std::filesystem::path& directory,
                                          std::string_view name) {
  std::vector<std::string> parts;
  for (std::size_t start = 0; start < name.size();) {
    std::size_t stop = start;
    while (stop < name.size() && !IsSeparator(name[stop])) {
      ++stop;
    }
    if (stop > start) {
      parts.emplace_back(name.substr(start, stop - start));
    }
    start = stop + 1;
  }
  // The blanks padded the name and extension fields of an 8.3 name. A file
  // whose own name holds blanks ("my cards.db") is still found by that name
  // when no entry matches the name without them.
  std::string spelt;
  if (!parts.empty()) {
    spelt = parts.back();
    spelt.erase(0, spelt.find_first_not_of(' '));
    spelt.erase(spelt.find_last_not_of(' ') + 1);
    std::erase(parts.back(), ' ');
    if (parts.back().empty()) {
      parts.pop_back();
    }
  }

  const bool absolute = !name.empty() && IsSeparator(name.front());
  std::filesystem::path result = absolute ? std::filesystem::path("/") : directory;
  std::filesystem::path lookIn = absolute
                                     ? std::filesystem::path("/")
                                     : (directory.empty() ? std::filesystem::path(".") : directory);
  bool resolving = true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string component = WithoutEmptyExtension(part);
    if (resolving && part != "." && part != "..") {
      std::optional<std::string> found = MatchEntry(lookIn, component);
      if (!found && component != part) {
        found = MatchEntry(lookIn, part);
      }
      if (!found && i + 1 == parts.size() && !spelt.empty() && spelt != part) {
        found = MatchEntry(lookIn, spelt);
      }
      if (found) {
        component = std::move(*found);
      } else {
        resolving = false;  // from here on there is nothing to match
      }
    }
    result /= component;
    lookIn /= component;
  }
  return result;
}

std::optional<DataFileReader> DataFileReader::Open(const std::filesystem::path& path,
                                                   const std::function<void()>& betweenChunks) {
  // Looking first spares devices even being opened; the check after opening
  // is the one that counts.
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  int fd = -1;
  do {
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return std::nullopt;
  }
  DataFileReader reader(fd);  // closes the descriptor on every way out
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return std::nullopt;
  }
  reader.identity_ = FileIdentity{.device = static_cast<std::uint64_t>(status.st_dev),
                                  .inode = static_cast<std::uint64_t>(status.st_ino)};
  reader.ReadForm(betweenChunks);
  reader.betweenChunks_ = betweenChunks;
  return {std::move(reader)};
}

void DataFileReader::ReadForm(const std::function<void()>& betweenChunks) {
  form_.lineEnds = LineEnds::Lf;
  off_t offset = 0;
  for (;;) {
    if (betweenChunks) {
      betweenChunks();
    }
    ssize_t got = 0;
    do {
      got = pread(fd_, buffer_.data(), ChunkSize, offset);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      form_ = FileForm{};
      state_ = State::Failed;
      return;
    }
    if (got == 0) {
      break;
    }
    std::string_view chunk(buffer_.data(), static_cast<std::size_t>(got));
    if (offset == 0 && chunk.starts_with(ByteOrderMark)) {
      form_.byteOrderMark = true;
      chunk.remove_prefix(ByteOrderMark.size());
    }
    // Two memchr passes: a find_first_of over a set of two would test
    // every byte against the set one call at a time.
    const std::size_t cr = chunk.find(Cr);
    const std::size_t ctrlZ = chunk.find(CtrlZ);
    if (cr != std::string_view::npos || ctrlZ != std::string_view::npos) {
      if (cr < ctrlZ) {
        form_.lineEnds = LineEnds::CrLf;
      }
      break;  // a Ctrl-Z ends the data: nothing after it counts
    }
    offset += got;
  }
  if (form_.byteOrderMark && lseek(fd_, static_cast<off_t>(ByteOrderMark.size()), SEEK_SET) < 0) {
    state_ = State::Failed;
  }
}

DataFileReader::DataFileReader(int fd) : fd_(fd), buffer_(ChunkSize) {}

DataFileReader::DataFileReader(DataFileReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      pos_(std::exchange(other.pos_, 0)),
      end_(std::exchange(other.end_, 0)),
      state_(std::exchange(other.state_, State::Failed)),
      skipLf_(std::exchange(other.skipLf_, false)),
      form_(other.form_),
      identity_(other.identity_),
      betweenChunks_(std::move(other.betweenChunks_)) {}

DataFileReader& DataFileReader::operator=(DataFileReader&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    pos_ = std::exchange(other.pos_, 0);
    end_ = std::exchange(other.end_, 0);
    state_ = std::exchange(other.state_, State::Failed);
    skipLf_ = std::exchange(other.skipLf_, false);
    form_ = other.form_;
    identity_ = other.identity_;
    betweenChunks_ = std::move(other.betweenChunks_);
  }
  return *this;
}

DataFileReader::~DataFileReader() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

// A safe point before every chunk: a file of nothing but bytes 0 (a huge
// sparse one) is one line that never ends, and the load must still answer
// its keys.
bool DataFileReader::Fill() {
  if (betweenChunks_) {
    betweenChunks_();
  }
  ssize_t got = 0;
  do {
    got = read(fd_, buffer_.data(), ChunkSize);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    state_ = got == 0 ? State::Ended : State::Failed;
    return false;
  }
  pos_ = 0;
  end_ = static_cast<std::size_t>(got);
  return true;
}

bool DataFileReader::SkipToNextByte() {
  while (state_ == State::Reading) {
    if (pos_ == end_ && !Fill()) {
      return false;
    }
    const char c = buffer_[pos_];
    if (c == Nul) {
      ++pos_;
      continue;
    }
    if (c == Lf && skipLf_) {
      skipLf_ = false;
      ++pos_;
      continue;
    }
    skipLf_ = false;
    if (c == CtrlZ) {
      state_ = State::Ended;  // nothing past it is ever looked at
      return false;
    }
    return true;
  }
  return false;
}

namespace {

bool IsSpecial(char c) {
  return c == Nul || c == Lf || c == Cr || c == CtrlZ;
}

}  // namespace

// The bytes a line reader must stop at are all control characters (below
// 32), which text seldom holds: eight bytes at a time are passed over when
// none of them is below 32, and only a word that holds one is looked at
// byte by byte.
const char* DataFileReader::FindSpecial(const char* begin, const char* stop) {
  constexpr std::uint64_t Ones = 0x0101010101010101U;
  constexpr std::uint64_t HighBits = 0x8080808080808080U;
  const char* p = begin;
  while (stop - p >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    // Nonzero exactly when a byte of the word is below 32 (a borrow may
    // mark the byte after that one too, which the look byte by byte passes
    // over).
    if (((word - Ones * 32) & ~word & HighBits) == 0) {
      p += 8;
      continue;
    }
    for (const char* const end = p + 8; p < end; ++p) {
      if (IsSpecial(*p)) {
        return p;
      }
    }
  }
  return std::find_if(p, stop, IsSpecial);
}

bool DataFileReader::Refuse(std::string& line) {
  state_ = State::Failed;
  std::string().swap(line);  // give the memory back, the line may be huge
  return false;
}

bool DataFileReader::ReadLine(std::string& line, std::size_t limit) {
  line.clear();
  if (!SkipToNextByte()) {
    return false;
  }
  // Whether the last byte taken into the line (bytes 0 aside) is a line feed.
  bool afterLf = false;
  for (;;) {
    if (pos_ == end_ && !Fill()) {
      if (state_ == State::Failed) {
        return Refuse(line);
      }
      return true;  // the last line needs no line end
    }
    const char* const begin = buffer_.data() + pos_;
    const char* const stop = buffer_.data() + end_;
    const char* const special = FindSpecial(begin, stop);
    if (special != begin) {
      const auto run = static_cast<std::size_t>(special - begin);
      if (run > limit - line.size()) {
        return Refuse(line);
      }
      try {
        line.append(begin, run);
      } catch (const std::bad_alloc&) {
        return Refuse(line);  // a line the memory cannot hold is not read
      }
      pos_ += run;
      afterLf = false;
      if (special == stop) {
        continue;
      }
    }
    switch (*special) {
      case Nul:
        ++pos_;
        break;
      case CtrlZ:
        // Something was taken before it, or SkipToNextByte would have
        // stopped there: the line is complete.
        state_ = State::Ended;
        return true;
      default:  // a carriage return or a line feed
        if (EndsLine(*special, afterLf)) {
          ++pos_;
          skipLf_ = *special == Cr;
          return true;
        }
        if (line.size() == limit) {
          return Refuse(line);
        }
        line += *special;
        afterLf = *special == Lf;
        ++pos_;
        break;
    }
  }
}

bool DataFileReader::EndsLine(char c, bool afterLf) const {
  if (form_.lineEnds == LineEnds::Lf) {
    return c == Lf;
  }
  // A carriage return right after a line feed is text.
  return c == Cr && !afterLf;
}

bool DataFileReader::ReadRest(std::string_view& piece) {
  if (state_ != State::Reading || (pos_ == end_ && !Fill())) {
    return false;
  }
  const char* const begin = buffer_.data() + pos_;
  const char* const stop = buffer_.data() + end_;
  const char* const cut = std::find(begin, stop, CtrlZ);
  piece = std::string_view(begin, static_cast<std::size_t>(cut - begin));
  pos_ = static_cast<std::size_t>(cut - buffer_.data());
  if (cut != stop) {
    state_ = State::Ended;  // nothing past it is ever looked at
  }
  return true;
}

bool DataFileReader::AtEnd() {
  return !SkipToNextByte() && state_ == State::Ended;
}

std::optional<std::vector<ListingEntry>> ListEntries(const std::filesystem::path& directory,
                                                     std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') {
    extension.remove_prefix(1);
  }
  std::vector<ListingEntry> entries;
  const bool listed = ForEachEntry(directory, [&](int fd, std::string_view name) {
    if (name.front() == '.') {
      return;  // hidden
    }
    const std::size_t dot = name.rfind('.');
    const std::string_view own =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (!EqualIgnoringCase(own, extension)) {
      return;
    }
    // Links count as what they point to; a broken one is left out.
    struct stat status {};
    if (fstatat(fd, std::string(name).c_str(), &status, 0) != 0) {
      return;
    }
    if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
      entries.push_back({std::string(name), S_ISDIR(status.st_mode)});
    }
  });
  if (!listed) {
    return std::nullopt;
  }
  std::sort(entries.begin(), entries.end(), ListingOrder);
  return entries;
}

std::optional<std::uint64_t> FreeBytes(const std::filesystem::path& directory) {
  struct statvfs info {};
  if (statvfs(directory.empty() ? "." : directory.c_str(), &info) != 0) {
    return std::nullopt;
  }
  const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  return static_cast<std::uint64_t>(info.f_bavail) * unit;
}

}  // namespace quire::store
