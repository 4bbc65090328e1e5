#include "core/fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>

#include "core/error.h"
#include "core/input_limit.h"
#include "core/streamed_file.h"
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

// A file written in pieces is the pieces in order; a producer that fails part-way leaves the
// previous file whole and no temporary file beside it.
TEST(Fs, StreamedWriteIsWholeOrNothing) {
  testing::TempDir dir;
  const auto path = dir / "out/doc.txt";
  fs::write_file_streamed(path, [](const fs::ByteSink& sink) {
    for (int i = 0; i < 3; ++i) sink(std::string(100000, static_cast<char>('a' + i)));
  });
  EXPECT_EQ(fs::read_file(path),
            std::string(100000, 'a') + std::string(100000, 'b') + std::string(100000, 'c'));
  EXPECT_THROW(fs::write_file_streamed(path,
                                       [](const fs::ByteSink& sink) {
                                         sink("partial");
                                         throw Error("stopped");
                                       }),
               Error);
  EXPECT_EQ(fs::read_file(path).size(), 300000u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 1);
}

// A FIFO or a device named as the output is written into, never replaced by a regular file.
TEST(Fs, WriteGoesIntoFifosAndDevicesInPlace) {
  testing::TempDir dir;
  const auto fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0640), 0);
  // The read end is open first (without blocking), so the writer neither waits nor fills the pipe.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  fs::write_file(fifo, "{\"a\": 1}\n");
  char buffer[64] = {};
  const ssize_t n = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "{\"a\": 1}\n");
  struct stat info {};
  ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // A private null device: only root may make one, so elsewhere this half is skipped.
  const auto device = dir / "null";
  if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    fs::write_file(device, "discarded");
    ASSERT_EQ(::stat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
  }
}

// Through a symlink the named file is replaced, atomically as ever, and the link stays a link.
TEST(Fs, WriteThroughASymlinkReplacesItsTarget) {
  testing::TempDir dir;
  fs::write_file(dir / "real/doc.json", "old");
  ::chmod((dir / "real/doc.json").c_str(), 0600);
  std::filesystem::create_symlink(dir / "real/doc.json", dir / "link.json");
  std::filesystem::create_symlink(dir / "real/new.json", dir / "dangling.json");
  fs::write_file(dir / "link.json", "new");
  fs::write_file(dir / "dangling.json", "created");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.json"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling.json"));
  EXPECT_EQ(testing::read_text(dir / "real/doc.json"), "new");
  EXPECT_EQ(testing::read_text(dir / "real/new.json"), "created");
  EXPECT_EQ(std::filesystem::status(dir / "real/doc.json").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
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

// Reading a FIFO or a device would wait forever or never end; only regular files are read.
TEST(Fs, ReadRefusesWhatIsNotARegularFile) {
  testing::TempDir dir;
  const auto fifo = dir / "pipe.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(message_of([&] { fs::read_file(fifo); }, ErrorKind::io),
            "'" + fifo.string() + "': not a regular file (a FIFO)");
  EXPECT_EQ(message_of([&] { fs::read_file("/dev/zero"); }, ErrorKind::io),
            "'/dev/zero': not a regular file (a character device)");
  // A link to a device is judged by what it names.
  std::filesystem::create_symlink("/dev/zero", dir / "zero.yaml");
  EXPECT_EQ(message_of([&] { fs::read_file(dir / "zero.yaml"); }, ErrorKind::io),
            "'" + (dir / "zero.yaml").string() + "': not a regular file (a character device)");
}

TEST(Fs, ReadRefusesFilesPastTheLimitOfTheirKind) {
  testing::TempDir dir;
  const auto big = dir / "big.json";
  testing::write_text(big, std::string(2 * 1024 * 1024 + 1, ' '));
  {
    testing::ScopedEnv limit("ORVANE_MAX_DOCUMENT_MB", "2");
    EXPECT_EQ(
        message_of([&] { fs::read_file(big); }, ErrorKind::io),
        "'" + big.string() +
            "': larger than the 2 MiB limit for JSON and YAML documents (set ORVANE_MAX_DOCUMENT_MB to a "
            "number of MiB to raise it)");
    EXPECT_EQ(fs::read_file(big, fs::terraform_limit).size(), 2u * 1024 * 1024 + 1);
  }
  {
    testing::ScopedEnv limit("ORVANE_MAX_DOCUMENT_MB", "3");
    EXPECT_EQ(fs::read_file(big).size(), 2u * 1024 * 1024 + 1);
  }
  for (const char* ignored : {"0", "-1", "lots", ""}) {
    testing::ScopedEnv limit("ORVANE_MAX_DOCUMENT_MB", ignored);
    EXPECT_EQ(fs::document_limit.bytes(), 256u * 1024 * 1024) << ignored;
  }
}

TEST(Fs, HomeDirectories) {
  testing::ScopedEnv home("HOME", "/tmp/somebody");
  EXPECT_EQ(fs::home_dir(), "/tmp/somebody");
  EXPECT_EQ(fs::orvane_home(), "/tmp/somebody/.orvane");
}

}  // namespace
}  // namespace orvane
