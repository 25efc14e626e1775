// The opt-out file of a board's touch service: there while the window has the focus, gone
// when it loses it or the program ends, and nothing else written or followed.
#include "storage/right_click_opt_out.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "scratch.h"

namespace mirvo {
namespace {

using test_support::TempDir;
namespace fs = std::filesystem;

// A fixed number handed to the constructor in place of the test's own process id, so the file name
// is known beforehand: 4242.
constexpr pid_t kPid = 4242;

// Counts whatever the folder holds, hidden files and links included, but not "." and "..", so an
// empty folder gives 0.
size_t entries(const std::string& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

TEST(RightClickOptOut, FileFollowsTheFocusAndGoesAtTheEnd) {
  const TempDir dir("mirvo-optout");
  ASSERT_FALSE(dir.path().empty());
  const std::string file = dir.path() + "/4242";
  // Held by pointer so that the test can destroy it while the scratch folder still exists to be
  // looked at.
  auto opt_out = std::make_unique<RightClickOptOut>(dir.path(), kPid);
  EXPECT_EQ(opt_out->path(), file);
  EXPECT_FALSE(fs::exists(file)) << "nothing before the window has the focus";
  opt_out->set_active(true);
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(fs::file_size(file), 0u) << "an empty file";
  opt_out->set_active(true);
  EXPECT_EQ(entries(dir.path()), 1u) << "one file, however often the focus is reported";
  opt_out->set_active(false);
  EXPECT_FALSE(fs::exists(file)) << "gone when the focus goes";
  opt_out->set_active(true);
  ASSERT_TRUE(fs::exists(file));
  // The focus is still held here, so removing the file is left to the destructor alone.
  opt_out.reset();
  EXPECT_FALSE(fs::exists(file)) << "gone when the program ends";
}

TEST(RightClickOptOut, WithoutAFolderNothingHappens) {
  const TempDir dir("mirvo-optout");
  ASSERT_FALSE(dir.path().empty());
  RightClickOptOut opt_out(dir.path() + "/absent", kPid);
  opt_out.set_active(true);
  opt_out.set_active(false);
  // Looks at the parent folder, so it would also notice if the absent folder had been created.
  EXPECT_EQ(entries(dir.path()), 0u);
}

TEST(RightClickOptOut, NeverFollowsALinkPlantedUnderItsName) {
  const TempDir dir("mirvo-optout");
  ASSERT_FALSE(dir.path().empty());
  fs::create_directory(dir.path() + "/board");
  // Left uncreated on purpose: an ordinary open for writing with creation would follow the
  // dangling link and make this file.
  const std::string target = dir.path() + "/victim";
  fs::create_symlink(target, dir.path() + "/board/4242");
  {
    // The inner scope runs the destructor too before the checks, so they cover its clean-up as
    // well.
    RightClickOptOut opt_out(dir.path() + "/board", kPid);
    opt_out.set_active(true);
    opt_out.set_active(false);
  }
  EXPECT_FALSE(fs::exists(target)) << "the link's target is never created";
  // Asks about the link itself, since fs::exists would follow it and report false for the missing
  // target.
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/board/4242")) << "someone else's entry stays";
}

TEST(RightClickOptOut, TakesOverItsOwnFileLeftFromAnEarlierRun) {
  const TempDir dir("mirvo-optout");
  ASSERT_FALSE(dir.path().empty());
  const std::string file = dir.path() + "/4242";
  { std::ofstream(file).flush(); }
  RightClickOptOut opt_out(dir.path(), kPid);
  opt_out.set_active(true);
  EXPECT_TRUE(fs::exists(file));
  opt_out.set_active(false);
  EXPECT_FALSE(fs::exists(file)) << "a stale file of this user's goes with the focus";
}

// Runs without root privileges (see the unprivileged CTest entry): a folder the user may not
// write to is no error.
TEST(RightClickOptOutUnprivilegedTest, ReadOnlyFolderIsNoError) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions are not enforced for root";
  const TempDir dir("mirvo-optout");
  ASSERT_FALSE(dir.path().empty());
  // Reading and searching stay allowed, so entries() can still list the folder; only creating or
  // removing entries is refused.
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  RightClickOptOut opt_out(dir.path(), kPid);
  opt_out.set_active(true);
  opt_out.set_active(false);
  EXPECT_EQ(entries(dir.path()), 0u);
  // Gives the owner write permission back before the scratch folder goes out of scope.
  chmod(dir.path().c_str(), 0755);
}

}  // namespace
}  // namespace mirvo
