#pragma once
/// A folder of generated files that readers see new or old as a whole. The files are written
/// into a hidden sibling folder seeded with the target's current entries (hard links, so files
/// the run does not write stay as they were) and swapped in by one rename on commit(). A lock
/// file beside the target keeps a second run from writing the same folder at the same time; an
/// interrupted run (SIGINT, SIGTERM, SIGHUP) removes its staging folder, and the next run
/// clears what a killed one left.
#include <filesystem>
#include <string>

namespace orvane {

class OutputSet {
 public:
  /// Takes the lock of `target` and prepares the staging folder. Throws Error (kind io) naming
  /// the folder when another run holds the lock or the folder cannot be prepared.
  explicit OutputSet(const std::filesystem::path& target);
  /// Without commit(): removes the staging folder; the target stays as it was.
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  /// Where the run writes: the staging folder (the target itself when it is the working
  /// folder or one above it, which cannot be swapped).
  const std::filesystem::path& dir() const { return staging_; }
  /// The folder named by the caller.
  const std::filesystem::path& target() const { return target_; }
  /// `text` (lines a writer printed) with the staging folder named as the target.
  std::string shown(std::string text) const;
  /// Puts the staged folder in the target's place (one rename) and releases the lock.
  void commit();

 private:
  void release();

  std::filesystem::path target_;
  std::filesystem::path resolved_;
  std::filesystem::path staging_;
  std::filesystem::path lock_path_;
  int lock_fd_ = -1;
  int slot_ = -1;  ///< signal-cleanup registration
  bool in_place_ = false;
  bool committed_ = false;
};

}  // namespace orvane
