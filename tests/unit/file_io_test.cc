// Whole-file writes used by the class-file export, and the capped read of a class file opened
// with the program.
#include "storage/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "scratch.h"

namespace mirvo {
namespace {

using test_support::read_bytes;
using test_support::TempDir;

// Checks whole-file writes and size-capped reads against real files, mostly in a scratch folder
// that a test makes for itself. Ordinary files are written with write_whole_file and then read
// back through the reader under test. The capped readers answer in two layers: a failed Result
// means the operating system gave an error, while a successful Result with an empty optional means
// the file is larger than the limit. That is why ok() is asserted before value() is looked at.
constexpr std::string_view kScratchPrefix = "mirvo-fileio";

TEST(FileIoTest, WritesExactlyTheBytesAndReplacesOldContent) {
  const TempDir dir(kScratchPrefix);
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir.file("sınıf.sinif");
  // The cases share one path, so their order matters: a 10-byte string follows one of 5 MiB, and a
  // write that did not cut the file down would leave the old tail. The explicit length 10 (3 + 1 +
  // 6) keeps what follows the zero byte, where a plain C string would end.
  const std::string cases[] = {"", "{\n  \"app\": \"Mirvo\"\n}", std::string(5 << 20, 'q'),
                               std::string("nul\0inside", 10), "short"};
  for (const std::string& contents : cases) {
    SCOPED_TRACE(contents.substr(0, 20));
    const Result<Nothing> r = write_whole_file(path, contents);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(read_bytes(path), contents) << "nothing of the old content may remain";
  }
  // The name is used exactly as chosen: no extension is added.
  ASSERT_TRUE(write_whole_file(dir.file("no-extension"), "x").ok());
  EXPECT_TRUE(std::filesystem::exists(dir.file("no-extension")));
}

TEST(FileIoTest, ReportsOperatingSystemErrors) {
  const TempDir dir(kScratchPrefix);
  ASSERT_FALSE(dir.path().empty());
  // The folder "absent" is never made, and the write must not make it: the error is ENOENT, 2 on
  // Linux.
  const Result<Nothing> missing = write_whole_file(dir.file("absent/x.sinif"), "x");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().text.ends_with(" (os error 2)")) << missing.error();
  const Result<Nothing> is_dir = write_whole_file(dir.path(), "x");
  ASSERT_FALSE(is_dir.ok());
  EXPECT_TRUE(is_dir.error().text.ends_with(" (os error 21)")) << is_dir.error();
}

TEST(FileIoTest, CappedReadTakesFilesUpToTheLimitAndRefusesLargerOnes) {
  const TempDir dir(kScratchPrefix);
  ASSERT_FALSE(dir.path().empty());
  constexpr size_t kLimit = 100 * 1024;  // more than one read chunk
  struct Case {
    const char* label;
    size_t size;
    bool taken;
  };
  // The limit is inclusive: a file of 102,400 bytes is taken whole and one of 102,401 is refused,
  // never cut short.
  const Case cases[] = {{"empty", 0, true},
                        {"small", 17, true},
                        {"exactly the limit", kLimit, true},
                        {"one byte over", kLimit + 1, false},
                        {"far over", 3 * kLimit, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.file("class.sinif");
    const std::string contents(c.size, 'k');
    ASSERT_TRUE(write_whole_file(path, contents).ok());
    const Result<std::optional<std::string>> read = read_file_up_to(path, kLimit);
    ASSERT_TRUE(read.ok()) << read.error();
    ASSERT_EQ(read.value().has_value(), c.taken);
    if (c.taken) EXPECT_EQ(*read.value(), contents);
  }
}

TEST(FileIoTest, TextReadRepairsWhatIsNotUtf8AndKeepsTheLimit) {
  const TempDir dir(kScratchPrefix);
  ASSERT_FALSE(dir.path().empty());
  const std::string kFffd = "\xEF\xBF\xBD";
  struct Case {
    const char* label;
    std::string bytes;
    std::optional<std::string> text;  // what the page is handed, or nothing when refused
  };
  // The stray byte is joined to "b" with + because "\xFFb" would be read as one longer hex escape.
  // The zero-byte case needs its length, 2 + 1 + 2 = 5, to keep the second pair of braces.
  const Case cases[] = {
      {"valid text unchanged", R"({"className":"Işıl","students":[]})",
       R"({"className":"Işıl","students":[]})"},
      {"empty", "", ""},
      {"a stray byte", std::string("a\xFF") + "b", "a" + kFffd + "b"},
      {"a cut-off character", "\xC3", kFffd},
      // A zero byte would end the text where the page is handed it as a C string.
      {"a zero byte", std::string("{}\0{}", 5), "{}" + kFffd + "{}"},
      {"over the limit", std::string(65, 'k'), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.file("opened.sinif");
    ASSERT_TRUE(write_whole_file(path, c.bytes).ok());
    const Result<std::optional<std::string>> read = read_text_up_to(path, 64);
    ASSERT_TRUE(read.ok()) << read.error();
    // Comparing the optionals themselves keeps an empty file, which gives "", apart from a refused
    // one, which gives nothing.
    EXPECT_EQ(read.value(), c.text);
  }
  const Result<std::optional<std::string>> missing = read_text_up_to(dir.file("absent"), 64);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().text.ends_with(" (os error 2)")) << missing.error();
}

TEST(FileIoTest, CappedReadStopsAnEndlessFileAtTheLimit) {
  // A device reports no size and never ends; it must be refused, not read for ever.
  const Result<std::optional<std::string>> zero = read_file_up_to("/dev/zero", 1 << 20);
  ASSERT_TRUE(zero.ok()) << zero.error();
  EXPECT_FALSE(zero.value().has_value());

  // A pipe that ends below the limit is read whole.
  const TempDir dir(kScratchPrefix);
  ASSERT_FALSE(dir.path().empty());
  const std::string fifo = dir.file("pipe.sinif");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe blocks until its other end is opened too, so the writer needs a thread of its
  // own; on one thread the test would hang.
  std::thread writer([&fifo] {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    const std::string text = "{\"students\":[]}";
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  });
  const Result<std::optional<std::string>> piped = read_file_up_to(fifo, 1 << 20);
  // The join comes before the assertions: a failed ASSERT returns at once, and destroying a thread
  // that is still joinable ends the whole program.
  writer.join();
  ASSERT_TRUE(piped.ok()) << piped.error();
  ASSERT_TRUE(piped.value().has_value());
  EXPECT_EQ(*piped.value(), "{\"students\":[]}");
}

TEST(FileIoTest, CappedReadNamesTheFileItCannotRead) {
  const TempDir dir(kScratchPrefix);
  ASSERT_FALSE(dir.path().empty());
  const Result<std::optional<std::string>> missing = read_file_up_to(dir.file("yok.sinif"), 10);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().subject, dir.file("yok.sinif"));
  EXPECT_TRUE(missing.error().text.ends_with(" (os error 2)")) << missing.error();
  // Linux lets a folder be opened for reading and fails only the read itself, with EISDIR (21), so
  // that error has to be reported as well.
  const Result<std::optional<std::string>> folder = read_file_up_to(dir.path(), 10);
  ASSERT_FALSE(folder.ok());
  EXPECT_TRUE(folder.error().text.ends_with(" (os error 21)")) << folder.error();
}

// Runs without root privileges (see the unprivileged CTest entry); as root, permissions are
// not enforced and the case would prove nothing.
TEST(FileIoUnprivilegedTest, FolderWithoutWritePermission) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions are not enforced for root";
  const TempDir dir(kScratchPrefix);
  ASSERT_FALSE(dir.path().empty());
  // Mode 0555 takes away the write permission that creating a file needs, hence EACCES (13), but
  // keeps search permission, so the exists() check below can still look inside.
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const Result<Nothing> r = write_whole_file(dir.file("x.sinif"), "x");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().text.ends_with(" (os error 13)")) << r.error();
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.sinif")));
}

}  // namespace
}  // namespace mirvo
