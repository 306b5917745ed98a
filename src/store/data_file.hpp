// The data file on disk, reading side: mapping a typed name to a file of the
// directory (8.3 rule, case-insensitive per path component), opening regular
// files only, and reading lines by the data file's line-end rules with a
// bound on memory. Also the directory facts the file prompt lists. Free of
// the console and of the program's state: plain functions and one RAII reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/file_form.hpp"
#include "store/file_identity.hpp"

namespace quire::store {

// Line text one load may hold: a longer single line fails to read, and the
// store refuses lines past it in total.
inline constexpr std::size_t TextBudget = std::size_t{64} << 20;

// The file a data-file name stands for, relative to `directory` (absolute
// names are taken as they are). Blanks only fill out the fields of the last
// component ("ADDR    .DB " is ADDR.DB), unless only the name with its inner
// blanks matches an entry ("my cards.db"); small and capital letters name the
// same entry in every component, an exact match winning. A component that
// ends in a full stop has no extension ("friends." is FRIENDS), unless only
// the name with its full stop matches an entry. Returns the path of the
// existing entry, or, when none matches, the path as it would be made.
std::filesystem::path ResolveDataFileName(const std::filesystem::path& directory,
                                          std::string_view name);

class DataFileReader {
 public:
  // Opens a regular file for reading; nothing when it is missing, not a
  // regular file (directory, FIFO, device, socket) or unreadable. Never blocks.
  // Before any line is read, the file is looked through for its form (see
  // Form), a chunk at a time, with `betweenChunks` called before each chunk:
  // the caller's safe point, which may throw to abandon the open. A read
  // error there fails the first line. The lines are read a chunk at a time
  // too, with `betweenChunks` called before each: a line may be endless (a
  // file of bytes 0), and the caller's keys must still act.
  static std::optional<DataFileReader> Open(const std::filesystem::path& path,
                                            const std::function<void()>& betweenChunks = {});

  DataFileReader(DataFileReader&& other) noexcept;
  DataFileReader& operator=(DataFileReader&& other) noexcept;
  DataFileReader(const DataFileReader&) = delete;
  DataFileReader& operator=(const DataFileReader&) = delete;
  ~DataFileReader();

  // How the file spells its lines, as far as reading tells: the line ends
  // are line feeds when no carriage return stands before the file's end (or
  // its first Ctrl-Z), else CR LF; a byte-order mark is one at the very
  // start. The character set is left Cp437, for the caller to decide.
  [[nodiscard]] const FileForm& Form() const { return form_; }
  // The file opened, for telling whether another name stands for it.
  [[nodiscard]] const FileIdentity& Identity() const { return identity_; }

  // Reads the next line into `line`. With line feeds as the line ends, a
  // line ends at a line feed. Otherwise a line ends at a carriage return; a
  // line feed right after it belongs to the line end, any other line feed is
  // a character of the line, and so is a carriage return right after such a
  // line feed. A byte-order mark is never part of the first line. Bytes 0
  // are dropped; byte 26 ends the file. The last line needs no line end.
  // Returns false when the read fails: nothing left to read, an I/O error,
  // or a line longer than `limit` bytes or than the memory will hold.
  bool ReadLine(std::string& line, std::size_t limit = TextBudget);
  // Whether no more data can be read: at the end of the file, or the next
  // byte is a Ctrl-Z.
  bool AtEnd();
  // The unread rest of the file, a piece at a time, not split into lines,
  // up to its end or a Ctrl-Z (bytes 0 are left in). False when nothing is
  // left or the read fails.
  bool ReadRest(std::string_view& piece);
  // Whether a read failed (an I/O error or a line over its limit), rather
  // than ending at the end of the file.
  [[nodiscard]] bool Failed() const { return state_ == State::Failed; }

 private:
  enum class State : std::uint8_t { Reading, Ended, Failed };
  static constexpr std::size_t ChunkSize = std::size_t{64} << 10;

  explicit DataFileReader(int fd);
  // Decides form_ and leaves the file at its first byte after the mark.
  void ReadForm(const std::function<void()>& betweenChunks);
  // Whether `c`, following a line feed taken into the line when `afterLf`,
  // ends the line.
  [[nodiscard]] bool EndsLine(char c, bool afterLf) const;
  // Refills the buffer when it is used up; false at the end of the file or
  // on an error (the state says which).
  bool Fill();
  // Drops bytes 0 and the line feed owed to the last line end; true when a
  // byte that starts a line follows.
  bool SkipToNextByte();
  bool Refuse(std::string& line);
  // The first byte in [begin, stop) that a line must stop at: 0, LF, CR or
  // Ctrl-Z; `stop` when there is none.
  static const char* FindSpecial(const char* begin, const char* stop);

  int fd_ = -1;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;  // next unread byte of the buffer
  std::size_t end_ = 0;  // bytes in the buffer
  State state_ = State::Reading;
  bool skipLf_ = false;  // the last line ended at a carriage return
  FileForm form_;
  FileIdentity identity_;
  // Called before each chunk is read: where the caller may act on a key.
  std::function<void()> betweenChunks_;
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
