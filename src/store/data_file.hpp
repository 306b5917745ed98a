// The data file on disk, reading side: mapping a typed name to a file of the
// directory (8.3 rule, case-insensitive per path component), opening regular
// files only, and reading lines by the data file's line-end rules with a
// bound on memory. Also the directory facts the file prompt lists. Free of
// the console and of the program's state: plain functions and one RAII reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quire::store {

// Line text one load may hold: a longer single line fails to read, and the
// store refuses lines past it in total.
inline constexpr std::size_t TextBudget = std::size_t{64} << 20;

// The file a data-file name stands for, relative to `directory` (absolute
// names are taken as they are). Blanks only fill out the fields of the last
// component ("ADDR    .DB " is ADDR.DB), unless only the name with its inner
// blanks matches an entry ("my cards.db"); small and capital letters name the
// same entry in every component, an exact match winning. Returns the path of
// the existing entry, or, when none matches, the path as it would be made.
std::filesystem::path ResolveDataFileName(const std::filesystem::path& directory,
                                          std::string_view name);

class DataFileReader {
 public:
  // Opens a regular file for reading; nothing when it is missing, not a
  // regular file (directory, FIFO, device, socket) or unreadable. Never blocks.
  static std::optional<DataFileReader> Open(const std::filesystem::path& path);

  DataFileReader(DataFileReader&& other) noexcept;
  DataFileReader& operator=(DataFileReader&& other) noexcept;
  DataFileReader(const DataFileReader&) = delete;
  DataFileReader& operator=(const DataFileReader&) = delete;
  ~DataFileReader();

  // Reads the next line into `line`. A line ends at a carriage return; a line
  // feed right after it belongs to the line end. Any other line feed is a
  // character of the line, and so is a carriage return right after such a
  // line feed. Bytes 0 are dropped; byte 26 ends the file. The last line
  // needs no line end. Returns false when the read fails: nothing left to
  // read, an I/O error, or a line longer than `limit` bytes.
  bool ReadLine(std::string& line, std::size_t limit = TextBudget);
  // Whether no more data can be read: at the end of the file, or the next
  // byte is a Ctrl-Z.
  bool AtEnd();

 private:
  enum class State : std::uint8_t { Reading, Ended, Failed };
  static constexpr std::size_t ChunkSize = std::size_t{64} << 10;

  explicit DataFileReader(int fd);
  // Refills the buffer when it is used up; false at the end of the file or
  // on an error (the state says which).
  bool Fill();
  // Drops bytes 0 and the line feed owed to the last line end; true when a
  // byte that starts a line follows.
  bool SkipToNextByte();
  bool Refuse(std::string& line);

  int fd_ = -1;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;  // next unread byte of the buffer
  std::size_t end_ = 0;  // bytes in the buffer
  State state_ = State::Reading;
  bool skipLf_ = false;  // the last line ended at a carriage return
};

// An entry of the data-file listing.
struct ListingEntry {
  std::string name;  // as the file system spells it
  bool directory = false;

  friend bool operator==(const ListingEntry&, const ListingEntry&) = default;
};

// Entries of `directory` whose extension is `extension` in any case (files
// and subdirectories, not hidden ones), in name order. Nothing when the
// directory cannot be read.
std::optional<std::vector<ListingEntry>> ListEntries(const std::filesystem::path& directory,
                                                     std::string_view extension);

// Bytes free for an ordinary user on the file system of `directory`.
std::optional<std::uint64_t> FreeBytes(const std::filesystem::path& directory);

}  // namespace quire::store
