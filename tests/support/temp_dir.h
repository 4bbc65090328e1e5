#pragma once
/// Test fixtures: a temporary directory removed at scope end, and scoped environment variables.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

/// A fresh directory under the system temp dir, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  /// path() / relative
  std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }

 private:
  std::filesystem::path path_;
};

/// Sets (or, with nullopt, unsets) an environment variable and restores it on destruction.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

/// A temporary HOME for the duration of a test (also sets NO_COLOR).
class TempHome {
 public:
  TempHome();
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  ScopedEnv home_;
  ScopedEnv no_color_;
};

/// Writes `content` to `path`, creating parent directories.
void write_text(const std::filesystem::path& path, const std::string& content);
/// Reads a whole file; fails the test (throws) when it is missing.
std::string read_text(const std::filesystem::path& path);

/// A TCP port on 127.0.0.1 that was free a moment ago.
int free_port();

}  // namespace orvane::testing
