#include "core/output_set.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>

#include "core/error.h"
#include "core/fs.h"
#include "temp_dir.h"

namespace orvane {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

namespace stdfs = std::filesystem;

// Names in `folder` other than `keep`: what a run left beside its output.
std::set<std::string> siblings(const stdfs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Readers see the old folder until commit, then the new one; files the run does not write stay.
TEST(OutputSet, SwapsTheWholeFolderOnCommit) {
  TempDir dir;
  const stdfs::path out = dir / "out";
  {
    OutputSet fresh(out);
    write_text(fresh.dir() / "main.tf", "one");
    EXPECT_FALSE(stdfs::exists(out));
    EXPECT_EQ(fresh.shown("wrote " + (fresh.dir() / "main.tf").string() + "\n"),
              "wrote " + (out / "main.tf").string() + "\n");
    fresh.commit();
  }
  EXPECT_EQ(read_text(out / "main.tf"), "one");
  write_text(out / "notes.txt", "mine");
  stdfs::create_directories(out / ".terraform");
  write_text(out / ".terraform" / "lock", "state");

  OutputSet next(out);
  fs::write_file(next.dir() / "main.tf", "two");
  fs::write_file(next.dir() / "vpc.tf", "new");
  EXPECT_EQ(read_text(out / "main.tf"), "one");
  EXPECT_FALSE(stdfs::exists(out / "vpc.tf"));
  next.commit();
  EXPECT_EQ(read_text(out / "main.tf"), "two");
  EXPECT_EQ(read_text(out / "vpc.tf"), "new");
  EXPECT_EQ(read_text(out / "notes.txt"), "mine");
  EXPECT_EQ(read_text(out / ".terraform" / "lock"), "state");
  EXPECT_EQ(siblings(dir.path()), std::set<std::string>{"out"});
}

// A run that fails before commit leaves the folder as it was and nothing beside it.
TEST(OutputSet, AnUncommittedRunLeavesTheOldFolder) {
  TempDir dir;
  const stdfs::path out = dir / "out";
  write_text(out / "main.tf", "old");
  try {
    OutputSet failing(out);
    fs::write_file(failing.dir() / "main.tf", "half");
    throw Error("generation failed");
  } catch (const Error&) {
  }
  EXPECT_EQ(read_text(out / "main.tf"), "old");
  EXPECT_EQ(siblings(dir.path()), std::set<std::string>{"out"});
}

// A second run on the same folder is refused while the first holds the lock; the next run
// after it may go on, and clears what a killed run left.
TEST(OutputSet, OneRunPerFolderAndStaleStagingCleared) {
  TempDir dir;
  const stdfs::path out = dir / "out";
  {
    OutputSet first(out);
    try {
      OutputSet second(out);
      ADD_FAILURE() << "second run not refused";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("is being written by another run"), std::string::npos) << e.what();
    }
    OutputSet other(dir / "other");
    other.commit();
    first.commit();
  }
  stdfs::create_directories(dir / ".out.tmp-1-2" / "sub");
  OutputSet again(out);
  again.commit();
  EXPECT_EQ(siblings(dir.path()), (std::set<std::string>{"out", "other"}));
}

// SIGTERM or SIGINT in the middle of a run removes its staging folder and lock, and the old
// folder stays whole.
TEST(OutputSet, ASignalLeavesNoTemporaryFolder) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    const stdfs::path out = dir / "out";
    write_text(out / "main.tf", "old");
    EXPECT_EXIT(
        {
          OutputSet set(out);
          fs::write_file(set.dir() / "main.tf", "new");
          fs::write_file(set.dir() / "deep" / "x.tf", "new");
          std::raise(signal);
        },
        ::testing::KilledBySignal(signal), "");
    EXPECT_EQ(read_text(out / "main.tf"), "old");
    EXPECT_EQ(siblings(dir.path()), std::set<std::string>{"out"});
  }
}

// The working folder itself cannot be swapped away under the shell: written in place.
TEST(OutputSet, TheWorkingFolderIsWrittenInPlace) {
  TempDir dir;
  const stdfs::path before = stdfs::current_path();
  stdfs::current_path(dir.path());
  {
    OutputSet here(".");
    EXPECT_EQ(here.dir(), stdfs::path("."));
    fs::write_file(here.dir() / "main.tf", "x");
    here.commit();
  }
  stdfs::current_path(before);
  EXPECT_EQ(read_text(dir / "main.tf"), "x");
}

}  // namespace
}  // namespace orvane
