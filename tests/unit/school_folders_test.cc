// Where the school's files are looked for: the folders of XDG_DATA_DIRS, the removable drives
// and their folders, which folder is watched for each, which changes count, and when a burst
// of changes has settled.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "school/school_folders.h"
#include "scratch.h"

namespace mirvo {
namespace {

using Strings = std::vector<std::string>;

// Each value is tried twice, once handed straight to school_folders_for and once through the
// environment and school_folders, so a difference between the two paths shows up beside the value
// that caused it.
TEST(SchoolFoldersTest, FromXdgDataDirs) {
  const Strings standard = {"/usr/local/share/mirvo/okul", "/usr/share/mirvo/okul"};
  struct Case {
    const char* value;  // null: unset
    Strings expected;
  };
  // Entries are tidied before they are compared: "//srv//data//" and "/srv/data" both become
  // /srv/data, so the second is dropped and one folder is left. Of repeated entries the first
  // keeps its place, as in "/a:/b:/a". Unset and empty give the standard pair, while a value made
  // up of relative entries gives an empty list.
  const Case cases[] = {
      {nullptr, standard},
      {"", standard},
      {"/opt/okul-verisi", {"/opt/okul-verisi/mirvo/okul"}},
      {"/usr/local/share/:/usr/share//", standard},
      {"//srv//data//:/srv/data", {"/srv/data/mirvo/okul"}},
      // Relative and empty entries are not looked at, and no default takes their place.
      {"share:./x::../y", {}},
      {"share:/b:", {"/b/mirvo/okul"}},
      {"/a:/b:/a", {"/a/mirvo/okul", "/b/mirvo/okul"}},
      {"/", {"/mirvo/okul"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    EXPECT_EQ(school_folders_for(c.value), c.expected);
    // nullopt stands for unset and a string, even an empty one, for set, so the first two cases
    // stay different in the environment as well.
    const test_support::ScopedEnv env(
        "XDG_DATA_DIRS", c.value == nullptr ? std::nullopt : std::optional<std::string>(c.value));
    EXPECT_EQ(school_folders(), c.expected) << "read from the environment";
  }
}

TEST(SchoolFoldersTest, AStickIsSearchedAtItsTopAndInItsMirvoFolder) {
  const std::vector<SchoolFolder> got = stick_folders("/media/ogretmen/USB/");
  // Fatal, because the lines below index both folders.
  ASSERT_EQ(got.size(), 2u);
  // The slash at the end of the mount path is gone from both entries, which share one root and
  // differ in the subfolder alone.
  EXPECT_EQ(got[0], (SchoolFolder{"/media/ogretmen/USB", SchoolPlace::stick, ""}));
  EXPECT_EQ(got[1], (SchoolFolder{"/media/ogretmen/USB", SchoolPlace::stick, "Mirvo"}));
  EXPECT_EQ(got[1].full_path(), "/media/ogretmen/USB/Mirvo");
  EXPECT_EQ(place_name(SchoolPlace::school), "school");
  EXPECT_EQ(place_name(SchoolPlace::stick), "stick");
}

TEST(SchoolFoldersTest, OnlyRemovableMountsWithALocalPathAreSticks) {
  struct Case {
    const char* label;
    MountFacts mount;
    std::optional<std::string> expected;
  };
  const std::string usb = "/media/ogretmen/USB";
  // After the path come four flags, any one of which is enough to make a stick, and a fifth for a
  // shadowed mount that overrules them all. The fixed disk lies under /media too, so the place of
  // a mount proves nothing by itself.
  const Case cases[] = {
      {"an ejectable mount", {usb, true, false, false, false, false}, usb},
      {"on a removable drive", {usb, false, true, false, false, false}, usb},
      {"on a drive that ejects", {usb, false, false, true, false, false}, usb},
      {"of a volume that ejects", {usb + "/", false, false, false, true, false}, usb},
      {"a fixed disk", {"/media/veri", false, false, false, false, false}, std::nullopt},
      {"no local path (a network share)", {"", true, true, true, true, false}, std::nullopt},
      {"a relative path", {"media/USB", true, true, false, false, false}, std::nullopt},
      {"shadowed by another mount", {usb, true, true, true, true, true}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(stick_root(c.mount), c.expected);
  }
}

TEST(SchoolFoldersTest, WhichChangesCount) {
  // The stick appears twice, as its top and as its Mirvo folder. That is why
  // /media/USB/Mirvo/liste.xls counts while a file in Belgeler, just as deep, does not.
  const std::vector<SchoolFolder> folders = {
      {"/usr/local/share/mirvo/okul", SchoolPlace::school, ""},
      {"/media/USB", SchoolPlace::stick, ""},
      {"/media/USB", SchoolPlace::stick, "Mirvo"}};
  struct Case {
    const char* path;
    bool counts;
  };
  // A change counts at a folder itself, directly inside it, or at a folder above it, since one
  // made or removed up there can bring the school folder or take it away. Paths are compared by
  // whole names: mirvo-eski begins with the text "mirvo" and USB2 with "USB", yet neither counts.
  const Case cases[] = {
      {"/usr/local/share/mirvo/okul/5-A.sinif", true},
      {"/usr/local/share/mirvo/okul", true},
      {"/usr/local/share/mirvo", true},
      {"/usr/local/share/mirvo/", true},
      {"/usr/local/share", true},
      {"/usr/local/share/icons", false},
      {"/usr/local/share/mirvo-eski", false},
      {"/usr/local/share/mirvo/okul/alt/5-A.sinif", false},
      {"/usr/local/share/mirvo/diger", false},
      {"/media/USB/liste.xls", true},
      {"/media/USB/Mirvo", true},
      {"/media/USB/Mirvo/liste.xls", true},
      {"/media/USB/Belgeler/liste.xls", false},
      {"/media/USB2", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(touches_school_folders(c.path, folders), c.counts) << c.path;
  }
}

TEST(SchoolFoldersTest, AFolderNotThereYetIsWatchedFromTheNearestFolderAbove) {
  const test_support::TempDir scratch("mirvo-school-watch-test");
  const std::string base = scratch.path();
  // mkdir makes one level at a time, so parents come before their children. Any failure ends the
  // test, as the expected list depends on exactly these folders.
  ASSERT_EQ(mkdir((base + "/share").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((base + "/full").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((base + "/full/mirvo").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((base + "/full/mirvo/okul").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((base + "/usb").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((base + "/usb2").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((base + "/usb2/Mirvo").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((base + "/elsewhere").c_str(), 0755), 0);
  // On a drive, a "Mirvo" that is a link is no folder of the drive's.
  ASSERT_EQ(symlink((base + "/elsewhere").c_str(), (base + "/usb/Mirvo").c_str()), 0);
  std::vector<SchoolFolder> folders = {
      {base + "/share/mirvo/okul", SchoolPlace::school, ""},
      {base + "/full/mirvo/okul", SchoolPlace::school, ""},
      {base + "/none/at/all/mirvo/okul", SchoolPlace::school, ""},
  };
  for (const std::string& root : {base + "/usb", base + "/usb2"}) {
    for (const SchoolFolder& f : stick_folders(root)) folders.push_back(f);
  }
  // Seven folders give six watches. share/mirvo/okul falls back to share, none/at/all/mirvo/okul
  // to the base folder itself, and the linked usb/Mirvo to usb, which is already listed for the
  // drive's top and is not repeated.
  EXPECT_EQ(folders_to_watch(folders),
            (Strings{base + "/share", base + "/full/mirvo/okul", base, base + "/usb",
                     base + "/usb2", base + "/usb2/Mirvo"}));
}

TEST(SchoolFoldersTest, ABurstSettlesAfterItsLastChangeButNotTooLate) {
  using std::chrono::milliseconds;
  const ChangeSettler::Clock::time_point t0{};
  // The first span is the quiet time wanted after a change, the second the longest wait counted
  // from a burst's first change.
  ChangeSettler settler(milliseconds(300), milliseconds(2000));
  EXPECT_FALSE(settler.deadline());
  EXPECT_FALSE(settler.due(t0));
  // One change: looked at 300 ms later, not before.
  EXPECT_EQ(settler.changed(t0), t0 + milliseconds(300));
  EXPECT_FALSE(settler.due(t0 + milliseconds(299)));
  // A due that answers true also ends the burst, so asking is not free of effect: the deadline is
  // gone on the next line.
  EXPECT_TRUE(settler.due(t0 + milliseconds(300)));
  EXPECT_FALSE(settler.deadline()) << "the burst is over once looked at";
  // Changes every 100 ms: each puts the look off, until 2 s after the first.
  const ChangeSettler::Clock::time_point t1 = t0 + milliseconds(10000);
  int looked_at = -1;
  // The deadline moves along until i = 17, where 1700 + 300 reaches the 2000 ms cap, and stays
  // there. At i = 20 the change itself arrives at 2000 ms and the look is due. Thirty rounds leave
  // room to spare, so a cap that fails shows as a wrong looked_at, not as an endless loop.
  for (int i = 0; i < 30; ++i) {
    const auto now = t1 + milliseconds(100 * i);
    const auto when = settler.changed(now);
    EXPECT_EQ(when, std::min(now + milliseconds(300), t1 + milliseconds(2000))) << i;
    // The probe half way to the next change is made only while it lies before the deadline. At i =
    // 20 it would fall at 2050 ms, past the cap, and a true answer would use up the burst before
    // the check below.
    if (now + milliseconds(50) < when) {
      EXPECT_FALSE(settler.due(now + milliseconds(50))) << i;
    }
    if (settler.due(now)) {
      looked_at = i;
      break;
    }
  }
  EXPECT_EQ(looked_at, 20) << "looked at 2 s after the first change";
  EXPECT_FALSE(settler.deadline());
  // The next burst starts afresh.
  const ChangeSettler::Clock::time_point t2 = t1 + milliseconds(60000);
  // A first-change time left over from the last burst would cap this deadline at t1 + 2000 ms,
  // long past; a full 300 ms shows it was forgotten.
  EXPECT_EQ(settler.changed(t2), t2 + milliseconds(300));
}

}  // namespace
}  // namespace mirvo
