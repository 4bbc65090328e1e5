#include "core/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "core/error.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

std::string message_of(const std::function<void()>& fn, ErrorKind expected_kind) {
  try {
    fn();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), expected_kind);
    return e.what();
  }
  ADD_FAILURE() << "no error";
  return {};
}

TEST(Fs, WriteCreatesParentsAndReplacesWholeFiles) {
  testing::TempDir dir;
  const auto path = dir / "a/b/doc.txt";
  fs::write_file(path, "first");
  ::chmod(path.c_str(), 0600);
  fs::write_file(path, std::string("second\0bytes", 12));
  EXPECT_EQ(fs::read_file(path), std::string("second\0bytes", 12));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary files are left beside the document.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "a/b"), {}), 1);
  fs::ensure_dir(dir / "a");
}

TEST(Fs, ErrorsNameTheFile) {
  testing::TempDir dir;
  const auto missing = dir / "missing.txt";
  EXPECT_EQ(message_of([&] { fs::read_file(missing); }, ErrorKind::not_found),
            "'" + missing.string() + "': file not found");
  EXPECT_EQ(message_of([&] { fs::read_file(dir.path()); }, ErrorKind::io),
            "'" + dir.path().string() + "': " + std::strerror(EISDIR));
  testing::write_text(dir / "file", "x");
  EXPECT_NE(message_of([&] { fs::write_file(dir / "file/child", "x"); }, ErrorKind::io)
                .find("'" + (dir / "file").string() + "': "),
            std::string::npos);
  EXPECT_NE(message_of([&] { fs::write_file(dir.path(), "x"); }, ErrorKind::io)
                .find("'" + dir.path().string() + "': "),
            std::string::npos);
}

TEST(Fs, HomeDirectories) {
  testing::ScopedEnv home("HOME", "/tmp/somebody");
  EXPECT_EQ(fs::home_dir(), "/tmp/somebody");
  EXPECT_EQ(fs::orvane_home(), "/tmp/somebody/.orvane");
}

}  // namespace
}  // namespace orvane
