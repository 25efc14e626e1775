// Tests of the application data directory: the base directory rule, directory creation and the
// operating system's error texts.
#include "storage/data_dir.h"
#include "data_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch.h"
#include "storage/state_store.h"

namespace mirvo {
namespace {

constexpr std::string_view kAppId = "org.mirvo.Test";

using test_support::is_directory;
using test_support::ScopedEnv;
using test_support::TempDir;

constexpr std::string_view kTempPrefix = "mirvo-data-dir-test";

// The home directory the user database gives for the current user id, or nothing.
std::optional<std::string> user_database_home() {
  const passwd* entry = getpwuid(getuid());
  // No entry, a null directory and an empty one count alike as having no home, so callers may rely
  // on a returned string being non-empty.
  if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] == '\0') {
    return std::nullopt;
  }
  // The entry is in storage that later user database calls may overwrite, so the text is copied
  // before returning.
  return std::string(entry->pw_dir);
}

struct BaseDirCase {
  const char* label;
  // Nothing means that the variable is unset and an empty string that it is set but empty. Both
  // are tested, because getenv reports them differently.
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  // The expected base directory; "@db" stands for the user database's home directory joined
  // with .local/share, which depends on the machine the test runs on.
  std::optional<std::string> expected;
};

std::optional<std::string> resolve_expected(const std::optional<std::string>& expected) {
  // An expectation of nothing is not equal to "@db" and is returned unchanged, as is an ordinary
  // path.
  if (expected != std::optional<std::string>("@db")) {
    return expected;
  }
  std::optional<std::string> home = user_database_home();
  if (!home) {
    return std::nullopt;
  }
  // Adds a slash just where the home lacks one: "/root" gives "/root/.local/share" and "/" gives
  // "/.local/share". back() is valid because user_database_home returns no empty string.
  return *home + (home->back() == '/' ? "" : "/") + ".local/share";
}

// The quotes keep a variable that is set but empty ("") apart from one that is unset in failure
// messages.
std::string describe(const std::optional<std::string>& value) {
  return value ? "\"" + *value + "\"" : "(unset)";
}

// An absolute XDG_DATA_HOME is taken as it stands; otherwise an absolute HOME is used with
// .local/share, and after that the user database. Relative and empty values are passed over as if
// unset, so "rel" with an empty HOME falls through to the database.
TEST(DataBaseDir, FollowsTheBaseDirectoryRule) {
  const std::vector<BaseDirCase> cases = {
      {"absolute XDG_DATA_HOME wins over HOME", "/tmp/x", "/home/h", "/tmp/x"},
      {"absolute XDG_DATA_HOME without HOME", "/tmp/x", std::nullopt, "/tmp/x"},
      {"XDG_DATA_HOME is the root", "/", "/home/h", "/"},
      {"relative XDG_DATA_HOME is ignored", "rel/data", "/home/h", "/home/h/.local/share"},
      {"dot-relative XDG_DATA_HOME is ignored", "./data", "/home/h", "/home/h/.local/share"},
      {"empty XDG_DATA_HOME is ignored", "", "/home/h", "/home/h/.local/share"},
      {"unset XDG_DATA_HOME uses HOME", std::nullopt, "/home/h", "/home/h/.local/share"},
      {"HOME with a trailing slash", std::nullopt, "/home/h/", "/home/h/.local/share"},
      {"empty HOME uses the user database", std::nullopt, "", "@db"},
      {"unset HOME uses the user database", std::nullopt, std::nullopt, "@db"},
      {"relative HOME uses the user database", std::nullopt, "home/h", "@db"},
      {"dot-relative HOME uses the user database", std::nullopt, "./h", "@db"},
      {"relative XDG_DATA_HOME and empty HOME", "rel", "", "@db"},
  };
  for (const BaseDirCase& c : cases) {
    SCOPED_TRACE(std::string(c.label) + ": XDG_DATA_HOME=" + describe(c.xdg_data_home) +
                 " HOME=" + describe(c.home));
    // Both variables are controlled in each case, so values from the shell that started the tests
    // cannot decide the result.
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(data_base_dir(), resolve_expected(c.expected));
  }
}

TEST(AppDataDir, JoinsTheApplicationIdWithOneSeparator) {
  // A slash at the end of the base is not doubled, and the root gives "/org.mirvo.Test".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/tmp/x", "/tmp/x/org.mirvo.Test"},
      {"/tmp/x/", "/tmp/x/org.mirvo.Test"},
      {"/", "/org.mirvo.Test"},
  };
  for (const auto& [xdg_value, expected] : cases) {
    SCOPED_TRACE("XDG_DATA_HOME=" + xdg_value);
    ScopedEnv xdg("XDG_DATA_HOME", xdg_value);
    EXPECT_EQ(app_data_dir(kAppId), expected);
  }
}

TEST(AppDataDir, DoesNotCreateAnything) {
  TempDir temp{kTempPrefix};
  ASSERT_FALSE(temp.path().empty());
  // The base does not exist yet, so a directory made while working out the path would be noticed
  // below.
  ScopedEnv xdg("XDG_DATA_HOME", temp.path() + "/base");
  EXPECT_EQ(app_data_dir(kAppId), temp.path() + "/base/org.mirvo.Test");
  EXPECT_FALSE(is_directory(temp.path() + "/base"));
}

// The state file's full path for the environments that point into a real directory, checked
// through the store, which also creates the directory.
TEST(StateFilePath, IsTheDataDirectoryJoinedWithTheFileName) {
  TempDir temp{kTempPrefix};
  ASSERT_FALSE(temp.path().empty());
  struct Case {
    const char* label;
    std::optional<std::string> xdg_data_home;
    std::string home;
    std::string expected_dir;
  };
  // Each case has its own home directory. Asking for the state file creates directories, so a
  // shared home could let one case pass on what an earlier one made.
  const std::vector<Case> cases = {
      {"absolute XDG_DATA_HOME", temp.path() + "/x", temp.path() + "/home1",
       temp.path() + "/x/org.mirvo.Test"},
      {"relative XDG_DATA_HOME", std::string("x"), temp.path() + "/home2",
       temp.path() + "/home2/.local/share/org.mirvo.Test"},
      {"empty XDG_DATA_HOME", std::string(), temp.path() + "/home3",
       temp.path() + "/home3/.local/share/org.mirvo.Test"},
      {"unset XDG_DATA_HOME", std::nullopt, temp.path() + "/home4",
       temp.path() + "/home4/.local/share/org.mirvo.Test"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + ": XDG_DATA_HOME=" + describe(c.xdg_data_home) +
                 " HOME=" + c.home);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
    ScopedEnv home("HOME", c.home);
    Result<std::string> path =
        StateStore(test_support::data_folder(app_data_dir(kAppId))).state_file();
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(path.value(), c.expected_dir + "/sinif-durumu.json");
    EXPECT_TRUE(is_directory(c.expected_dir));
  }
}

// The one data directory the window hands to everything that keeps files: made at once,
// parents included; a file in its way is the failure that names it.
TEST(PrepareAppDataDir, MakesTheDirectoryOrNamesIt) {
  TempDir temp{kTempPrefix};
  ASSERT_FALSE(temp.path().empty());
  {
    // Neither "a" nor "b" exists, so both parents and the application directory have to be made.
    // The inner block ends this setting before the same variable is set again below.
    ScopedEnv xdg("XDG_DATA_HOME", temp.path() + "/a/b");
    Result<std::optional<DataDir>> made = prepare_app_data_dir(kAppId);
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_EQ(made.value(), test_support::data_folder(temp.path() + "/a/b/org.mirvo.Test"));
    EXPECT_TRUE(is_directory(temp.path() + "/a/b/org.mirvo.Test"));
    // Once made, it is simply there again.
    EXPECT_TRUE(prepare_app_data_dir(kAppId).ok());
  }
  // The stream is a temporary that closes at the end of the statement, so the file is on disk
  // before the directory is attempted.
  std::ofstream(temp.path() + "/file") << "in the way";
  ScopedEnv xdg("XDG_DATA_HOME", temp.path() + "/file");
  Result<std::optional<DataDir>> blocked = prepare_app_data_dir(kAppId);
  ASSERT_FALSE(blocked.ok());
  // The failure names the full directory that was asked for, not the file blocking it. The code is
  // ENOTDIR because "file" is a parent in that path; EEXIST would apply if it were the last part.
  EXPECT_EQ(blocked.error().subject, temp.path() + "/file/org.mirvo.Test");
  EXPECT_EQ(blocked.error().text, os_error_text(ENOTDIR));
}

// Only meaningful when the current user id has no entry in the user database, which the
// dedicated test run arranges by running under an unassigned user id without HOME.
TEST(NoUserEntry, WithoutAnyHomeThePathIsUnknown) {
  if (user_database_home()) {
    GTEST_SKIP() << "the user database gives this user id a home directory";
  }
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  for (const std::optional<std::string>& home_value :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    SCOPED_TRACE("HOME=" + describe(home_value));
    ScopedEnv home("HOME", home_value);
    EXPECT_EQ(data_base_dir(), std::nullopt);
    EXPECT_EQ(app_data_dir(kAppId), std::nullopt);
    // An unknown directory is not a failure at this point: the result is ok and holds nothing. The
    // error surfaces later, when the store built from it is asked to load or save and answers
    // "unknown path".
    Result<std::optional<DataDir>> prepared = prepare_app_data_dir(kAppId);
    ASSERT_TRUE(prepared.ok()) << prepared.error();
    EXPECT_EQ(prepared.value(), std::nullopt);
    StateStore store{prepared.value()};
    Result<std::optional<std::string>> loaded = store.load_state();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().text, "unknown path");
    Result<Nothing> saved = store.save_state("{}");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().text, "unknown path");
  }
  // A relative XDG_DATA_HOME does not rescue it either.
  ScopedEnv relative("XDG_DATA_HOME", "data");
  ScopedEnv home("HOME", std::nullopt);
  EXPECT_EQ(data_base_dir(), std::nullopt);
}

// The number in brackets is the errno value itself, with Linux numbering, so EISDIR ends in "(os
// error 21)".
TEST(OsErrorText, IsTheSystemDescriptionWithTheNumber) {
  // The test process never calls setlocale, so the texts are the untranslated ones.
  const std::vector<std::pair<int, std::string>> cases = {
      {ENOENT, "No such file or directory (os error 2)"},
      {EACCES, "Permission denied (os error 13)"},
      {EEXIST, "File exists (os error 17)"},
      {ENOTDIR, "Not a directory (os error 20)"},
      {EISDIR, "Is a directory (os error 21)"},
      {ENOSPC, "No space left on device (os error 28)"},
  };
  for (const auto& [errnum, expected] : cases) {
    SCOPED_TRACE("errno " + std::to_string(errnum));
    EXPECT_EQ(os_error_text(errnum), expected);
  }
}

class CreateDirectories : public ::testing::Test {
 protected:
  // Without a temporary directory, at("one") would be "/one", and the tests would create
  // directories directly under the root.
  void SetUp() override { ASSERT_FALSE(temp_.path().empty()); }

  std::string at(const std::string& relative) const { return temp_.path() + "/" + relative; }

  void make_file(const std::string& relative) const {
    std::ofstream(at(relative)) << "not a directory";
  }

  // The text of the failure to create `path`, which must name `path`; "<made>" on success.
  static std::string creation_error(const std::string& path) {
    Result<Nothing> made = create_directories(path);
    if (made.ok()) {
      return "<made>";
    }
    // The subject has to be the path as requested, even when the failure came from one of its
    // parents. EXPECT is used because a function returning a value cannot hold a fatal assertion.
    EXPECT_EQ(made.error().subject, path);
    return made.error().text;
  }

  TempDir temp_{kTempPrefix};
};

TEST_F(CreateDirectories, MakesEveryMissingParent) {
  const std::vector<std::string> cases = {
      "one",
      "a/b/c/d",
      "trailing/slash/",
      "double//slash",
  };
  for (const std::string& relative : cases) {
    SCOPED_TRACE(relative);
    EXPECT_TRUE(create_directories(at(relative)).ok());
    EXPECT_TRUE(is_directory(at(relative)));
  }
}

TEST_F(CreateDirectories, AcceptsAnExistingDirectory) {
  ASSERT_TRUE(create_directories(at("here")).ok());
  // A file inside the directory shows that creating it a second time leaves the contents alone.
  std::ofstream(at("here/keep")) << "content";
  EXPECT_TRUE(create_directories(at("here")).ok());
  EXPECT_TRUE(create_directories(temp_.path()).ok());
  EXPECT_TRUE(create_directories("/").ok());
  std::ifstream kept(at("here/keep"));
  std::string content;
  std::getline(kept, content);
  EXPECT_EQ(content, "content");
}

TEST_F(CreateDirectories, FollowsASymbolicLinkToADirectory) {
  ASSERT_TRUE(create_directories(at("real")).ok());
  ASSERT_EQ(symlink(at("real").c_str(), at("link").c_str()), 0);
  EXPECT_TRUE(create_directories(at("link")).ok());
  EXPECT_TRUE(create_directories(at("link/inside")).ok());
  // Checked through the real path and not the link, which shows that the new directory was made in
  // the link's target.
  EXPECT_TRUE(is_directory(at("real/inside")));
}

TEST_F(CreateDirectories, FailsWhenAFileIsInTheWay) {
  make_file("file");
  struct Case {
    std::string relative;
    int errnum;
  };
  // A file as the last part of the path gives EEXIST, with or without a slash after it. A file
  // higher up gives ENOTDIR, however many parts follow.
  const std::vector<Case> cases = {
      {"file", EEXIST},
      {"file/", EEXIST},
      {"file/below", ENOTDIR},
      {"file/below/deeper", ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    EXPECT_EQ(creation_error(at(c.relative)), os_error_text(c.errnum));
  }
}

TEST_F(CreateDirectories, UsesMode0777LessTheUmask) {
  // The values are octal, and the expected mode is 0777 with the mask's bits removed: 0777 less
  // 022 leaves 0755.
  const std::vector<std::pair<mode_t, mode_t>> cases = {
      {022, 0755},
      {077, 0700},
      {0, 0777},
  };
  int index = 0;
  for (const auto& [mask, expected] : cases) {
    // to_string prints in decimal, so the mask 022 appears as "umask 18" in a failure.
    SCOPED_TRACE("umask " + std::to_string(mask));
    std::string dir = at("mode" + std::to_string(index++) + "/parent/child");
    // The mask belongs to the whole process, so it is put back before the ASSERT below can leave
    // the function and affect later tests.
    mode_t old_mask = umask(mask);
    Result<Nothing> made = create_directories(dir);
    umask(old_mask);
    ASSERT_TRUE(made.ok()) << made.error();
    // The last rfind('/') cut turns "mode0/parent/child" into "mode0/parent", so a created parent
    // is held to the same mode as the directory asked for.
    for (const std::string& path : {dir, dir.substr(0, dir.rfind('/'))}) {
      struct stat status {};
      ASSERT_EQ(stat(path.c_str(), &status), 0);
      // 07777 drops the file type bits from st_mode and leaves the permission bits, including
      // set-id and sticky.
      EXPECT_EQ(status.st_mode & 07777, expected) << path;
    }
  }
}

// Permissions are not enforced for root, so this runs in the unprivileged test run.
TEST_F(CreateDirectories, UnprivilegedReadOnlyParentFails) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "permissions are not enforced for root";
  }
  ASSERT_TRUE(create_directories(at("locked")).ok());
  // 0555 takes away write permission, which creating an entry inside needs, but still lets the
  // path be searched.
  ASSERT_EQ(chmod(at("locked").c_str(), 0555), 0);
  EXPECT_EQ(creation_error(at("locked/app")), os_error_text(EACCES));
  // The attempt already fails at "app", yet creation_error requires the failure to name the whole
  // path down to "deeper".
  EXPECT_EQ(creation_error(at("locked/app/deeper")), os_error_text(EACCES));
  EXPECT_FALSE(is_directory(at("locked/app")));
  // A directory that is already there is still fine below a read-only parent.
  ASSERT_EQ(chmod(at("locked").c_str(), 0755), 0);
  ASSERT_TRUE(create_directories(at("locked/exists")).ok());
  // Read-only again, so the next call can succeed just by recognising the existing directory, not
  // by making it.
  ASSERT_EQ(chmod(at("locked").c_str(), 0555), 0);
  EXPECT_TRUE(create_directories(at("locked/exists")).ok());
}

}  // namespace
}  // namespace mirvo
