// One environment variable set (or removed) for the length of a scope and
// put back as it was afterwards, for tests of what the program reads from
// its environment.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace quire::testing {

class EnvSetting {
 public:
  EnvSetting(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) {  // NOLINT(concurrency-mt-unsafe)
      old_ = old;
    }
    Apply(value);
  }
  EnvSetting(const EnvSetting&) = delete;
  EnvSetting& operator=(const EnvSetting&) = delete;
  EnvSetting(EnvSetting&&) = delete;
  EnvSetting& operator=(EnvSetting&&) = delete;
  ~EnvSetting() { Apply(old_); }

  // Sets it again (or removes it); the old value still comes back at the end.
  void Apply(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
    } else {
      unsetenv(name_.c_str());  // NOLINT(concurrency-mt-unsafe)
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace quire::testing
