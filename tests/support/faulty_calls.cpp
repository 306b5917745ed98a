// The failing system calls: count, then fail or pass on to the real ones.
#include "support/faulty_calls.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quire::testing {

namespace {

// The kind's enumerator value is its slot in counts_, which has one entry for each of the six
// kinds; at() throws rather than read past the end.
std::size_t Index(FaultyCalls::Call call) {
  return static_cast<std::size_t>(call);
}

}  // namespace

// Counts are not reset here, so `nth` counts every call of that kind since construction, including
// calls made before the fault was set; with the default failNth_ of 0 no call ever fails.
void FaultyCalls::FailAt(Call call, int nth, int error) {
  failCall_ = call;
  failNth_ = nth;
  failError_ = error;
}

int FaultyCalls::Count(Call call) const {
  return counts_.at(Index(call));
}

bool FaultyCalls::Failing(Call call) {
  // The call is counted before the check, so a failed call counts too, and the first call of a
  // kind sees count 1.
  const int count = ++counts_.at(Index(call));
  if (call == failCall_ && count == failNth_) {
    errno = failError_;
    return true;
  }
  return false;
}

int FaultyCalls::CreateUnnamed(const char* directory, mode_t mode) {
  return Failing(Call::Create) ? -1 : SystemCalls::CreateUnnamed(directory, mode);
}

int FaultyCalls::Link(int fd, const char* path) {
  return Failing(Call::Link) ? -1 : SystemCalls::Link(fd, path);
}

int FaultyCalls::OpenExisting(const char* path) {
  // Opening the target in place shares the Create count with both temporaries, so `nth` runs
  // across all three.
  return Failing(Call::Create) ? -1 : SystemCalls::OpenExisting(path);
}

int FaultyCalls::CreateExclusive(const char* path, mode_t mode) {
  return Failing(Call::Create) ? -1 : SystemCalls::CreateExclusive(path, mode);
}

ssize_t FaultyCalls::Write(int fd, const void* data, std::size_t size) {
  if (Failing(Call::Write)) {
    return -1;
  }
  if (shortWrites_) {
    // A 10-byte write passes on 5 bytes and a 3-byte write 1; the caller must loop for the rest.
    size = std::max<std::size_t>(1, size / 2);
  }
  return SystemCalls::Write(fd, data, size);
}

int FaultyCalls::Fsync(int fd) {
  return Failing(Call::Fsync) ? -1 : SystemCalls::Fsync(fd);
}

int FaultyCalls::Close(int fd) {
  if (Failing(Call::Close)) {
    // The descriptor is gone all the same, as after a real failing close.
    SystemCalls::Close(fd);
    // Set again after the real close, which may itself change errno, so the caller sees the chosen
    // error.
    errno = failError_;
    return -1;
  }
  return SystemCalls::Close(fd);
}

int FaultyCalls::Rename(const char* from, const char* to) {
  return Failing(Call::Rename) ? -1 : SystemCalls::Rename(from, to);
}

}  // namespace quire::testing
