// Whole-file writes used by the class-file export.
#include "file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "scratch.h"

namespace mirvo {
namespace {

using test_support::read_bytes;
using test_support::TempDir;

constexpr std::string_view kScratchPrefix = "mirvo-fileio";

TEST(FileIoTest, WritesExactlyTheBytesAndReplacesOldContent) {
  const TempDir dir(kScratchPrefix);
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir.file("sınıf.sinif");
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
  const Result<Nothing> missing = write_whole_file(dir.file("absent/x.sinif"), "x");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().text.ends_with(" (os error 2)")) << missing.error();
  const Result<Nothing> is_dir = write_whole_file(dir.path(), "x");
  ASSERT_FALSE(is_dir.ok());
  EXPECT_TRUE(is_dir.error().text.ends_with(" (os error 21)")) << is_dir.error();
}

// Runs without root privileges (see the unprivileged CTest entry); as root, permissions are
// not enforced and the case would prove nothing.
TEST(FileIoUnprivilegedTest, FolderWithoutWritePermission) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions are not enforced for root";
  const TempDir dir(kScratchPrefix);
  ASSERT_FALSE(dir.path().empty());
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const Result<Nothing> r = write_whole_file(dir.file("x.sinif"), "x");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().text.ends_with(" (os error 13)")) << r.error();
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.sinif")));
}

}  // namespace
}  // namespace mirvo
