// System calls for the output file that fail on cue: the nth call of one
// kind returns -1 with a chosen errno, every other call goes to the real
// one. Counting the calls also lets a test see how many writes and syncs a
// file cost. Optionally writes take only part of what they are given, as a
// nearly full disk or a signal may make them do.
#pragma once

#include <array>
#include <cstdint>

#include "files/output_file.hpp"

namespace quire::testing {

class FaultyCalls final : public files::SystemCalls {
 public:
  // Create counts every way of opening the file to write: both kinds of
  // temporary, and the target itself when it is written in place.
  enum class Call : std::uint8_t { Create, Write, Fsync, Close, Rename, Link };

  // Fails the `nth` call (counting from 1) of `call` with `error`. One fault
  // at a time; a new one replaces the old.
  void FailAt(Call call, int nth, int error);
  // Every write takes at most half of what it is given (at least a byte).
  void ShortWrites(bool on) { shortWrites_ = on; }
  // Calls of this kind so far.
  [[nodiscard]] int Count(Call call) const;

  int CreateUnnamed(const char* directory, mode_t mode) override;
  int CreateExclusive(const char* path, mode_t mode) override;
  int Link(int fd, const char* path) override;
  int OpenExisting(const char* path) override;
  ssize_t Write(int fd, const void* data, std::size_t size) override;
  int Fsync(int fd) override;
  int Close(int fd) override;
  int Rename(const char* from, const char* to) override;

 private:
  static constexpr std::size_t Kinds = 6;
  // Counts the call; true when this one is to fail (errno is set then).
  bool Failing(Call call);

  std::array<int, Kinds> counts_{};
  Call failCall_ = Call::Create;
  int failNth_ = 0;
  int failError_ = 0;
  bool shortWrites_ = false;
};

}  // namespace quire::testing
