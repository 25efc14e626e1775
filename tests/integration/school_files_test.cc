// The school's files in the real window: XDG_DATA_DIRS points at a scratch folder, and what is
// put into its mirvo/okul while Mirvo runs reaches the page as a call of schoolFilesChanged(),
// once for a burst of changes and never for a change that leaves the list as it was, and is
// then listed and read through list_school_files and read_school_file. A removable drive is
// stood in by a folder handed to the window's watch, as its drive monitor hands one over; and,
// where the machine lets a test mount a file system, by a real mount that GIO's own volume
// monitor reports.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "school_watch.h"

namespace mirvo::testing {
namespace {

using nlohmann::json;
using test_support::ScopedEnv;

// Counts the host's calls of schoolFilesChanged(); a function of the page's own, once it has
// one, still runs.
constexpr const char* kSpy = R"JS(
  if (!window.__schoolCalls) {
    const own = typeof window.schoolFilesChanged === 'function' ? window.schoolFilesChanged : null;
    window.__schoolCalls = {count: 0};
    window.schoolFilesChanged = function () {
      window.__schoolCalls.count++;
      return own ? own.apply(this, arguments) : undefined;
    };
  }
  return true;
)JS";

constexpr const char* kList = "return await __HOST__.invoke('list_school_files');";
constexpr const char* kRead = "return await __HOST__.invoke('read_school_file', {id: args.id});";

const char* kClassText = R"({"className":"5-A","students":[{"name":"Çağla"},{"name":"Ömer"}]})";

class SchoolFilesTest : public HostTest {
 protected:
  void SetUp() override {
    data_ = std::make_unique<TempDir>("mirvo-school-data");
    ASSERT_FALSE(data_->path().empty());
    okul_ = data_->path() + "/mirvo/okul";
    make_folder_before_start();
    // The system's own data folders stay behind the scratch one, as on a board.
    env_ = std::make_unique<ScopedEnv>("XDG_DATA_DIRS",
                                       data_->path() + ":/usr/local/share:/usr/share");
    HostTest::SetUp();
    ASSERT_EQ(eval_json(kInstallErrorCollector), true);
    ASSERT_EQ(eval_json(kSpy), true);
    for (const json& f : eval_json(kList)) machines_.push_back(f["id"]);
    // The watch's first list, which the later ones are compared with.
    spin(800);
  }

  void TearDown() override {
    HostTest::TearDown();
    env_.reset();
    data_.reset();
  }

  virtual void make_folder_before_start() {
    ASSERT_EQ(g_mkdir_with_parents(okul_.c_str(), 0755), 0);
  }

  int calls() {
    const json n = eval_json("return window.__schoolCalls.count;");
    return n.is_number() ? n.get<int>() : -1;
  }

  // Waits until the host has called schoolFilesChanged() more than `before` times, then a
  // little longer, so that a second call for the same burst would have come; answers the calls
  // since `before`.
  int calls_after(int before, int timeout_ms = 10000) {
    wait_until([&] { return calls() > before; }, timeout_ms);
    spin(static_cast<int>(SchoolWatch::kLongest.count()) + 500);
    return calls() - before;
  }

  // The files as list_school_files answers them, "name place" each, but for those the machine
  // had before the test (a board may have files in /usr/share/mirvo/okul of its own).
  std::vector<std::string> listed() {
    std::vector<std::string> got;
    for (const json& f : eval_json(kList)) {
      if (std::find(machines_.begin(), machines_.end(), f["id"]) != machines_.end()) continue;
      got.push_back(f["name"].get<std::string>() + " " + f["place"].get<std::string>());
    }
    return got;
  }

  std::string id_of(const std::string& name) {
    for (const json& f : eval_json(kList)) {
      if (f["name"] == name) return f["id"];
    }
    return "";
  }

  // Puts `bytes` into `path` as a careful copy does: under another name, then renamed.
  static void put(const std::string& path, const std::string& bytes) {
    write_file(path + ".part", bytes);
    ASSERT_EQ(std::rename((path + ".part").c_str(), path.c_str()), 0);
  }

  std::unique_ptr<TempDir> data_;
  std::unique_ptr<ScopedEnv> env_;
  std::string okul_;
  std::vector<std::string> machines_;
};

TEST_F(SchoolFilesTest, AFileAddedWhileRunningReachesThePage) {
  EXPECT_EQ(calls(), 0) << "nothing changed since the start";
  EXPECT_EQ(listed(), std::vector<std::string>{});

  put(okul_ + "/5-A.sinif", kClassText);
  EXPECT_EQ(calls_after(0), 1);
  EXPECT_EQ(listed(), std::vector<std::string>{"5-A.sinif school"});
  const json read = eval_json(kRead, {{"id", id_of("5-A.sinif")}});
  EXPECT_EQ(read, (json{{"name", "5-A.sinif"}, {"text", kClassText}}));

  // A copy of many files at once is one call.
  for (int i = 0; i < 20; ++i) {
    put(okul_ + "/liste-" + std::to_string(i) + ".csv", "Ad\nEce\n");
  }
  EXPECT_EQ(calls_after(1), 1);
  EXPECT_EQ(listed().size(), 21u);
  const json csv = eval_json(kRead, {{"id", id_of("liste-7.csv")}});
  EXPECT_EQ(csv, (json{{"name", "liste-7.csv"}, {"data", "QWQKRWNlCg=="}}));

  // A change that leaves the list as it was is not told.
  write_file(okul_ + "/notlar.txt", "not a class");
  spin(static_cast<int>(SchoolWatch::kLongest.count()) + 1000);
  EXPECT_EQ(calls(), 2);

  // A new term's file over the old one, and a file taken away, are told.
  put(okul_ + "/5-A.sinif", R"({"className":"5-A","students":[]})");
  EXPECT_EQ(calls_after(2), 1);
  EXPECT_EQ(eval_json(kRead, {{"id", id_of("5-A.sinif")}})["text"],
            R"({"className":"5-A","students":[]})");
  ASSERT_EQ(g_unlink((okul_ + "/liste-0.csv").c_str()), 0);
  EXPECT_EQ(calls_after(3), 1);
  EXPECT_EQ(listed().size(), 20u);
  EXPECT_EQ(eval_json(kReadScriptErrors), json::array());
}

// A board without the folder: the folder made later (as a file transfer makes it) is seen.
class SchoolFolderMadeLaterTest : public SchoolFilesTest {
 protected:
  void make_folder_before_start() override {}
};

TEST_F(SchoolFolderMadeLaterTest, AFolderMadeWhileRunningIsWatched) {
  EXPECT_EQ(listed(), std::vector<std::string>{});
  ASSERT_EQ(g_mkdir_with_parents(okul_.c_str(), 0755), 0);
  put(okul_ + "/6-B.sinif", kClassText);
  EXPECT_EQ(calls_after(0), 1);
  EXPECT_EQ(listed(), std::vector<std::string>{"6-B.sinif school"});
  // The folder is watched now, not only its parents.
  std::vector<std::string> watched = window_->school_watch()->watched();
  EXPECT_NE(std::find(watched.begin(), watched.end(), okul_), watched.end());
  put(okul_ + "/6-C.sinif", kClassText);
  EXPECT_EQ(calls_after(1), 1);
  // The folder taken away again: its files go.
  test_support::remove_tree(data_->path() + "/mirvo");
  EXPECT_EQ(calls_after(2), 1);
  EXPECT_EQ(listed(), std::vector<std::string>{});
}

TEST_F(SchoolFilesTest, AStickHandedToTheWatchComesAndGoes) {
  const TempDir usb("mirvo-school-usb");
  ASSERT_EQ(g_mkdir((usb.path() + "/Mirvo").c_str(), 0755), 0);
  write_file(usb.path() + "/6-A.csv", "Ad\nNil\n");
  write_file(usb.path() + "/Mirvo/7-B.sinif", kClassText);
  write_file(okul_ + "/5-A.sinif", kClassText);
  EXPECT_EQ(calls_after(0), 1);

  // What the drive monitor does for a removable drive mounted at this folder.
  window_->school_watch()->stick_added(usb.path());
  EXPECT_EQ(calls_after(1), 1);
  EXPECT_EQ(listed(),
            (std::vector<std::string>{"5-A.sinif school", "6-A.csv stick", "7-B.sinif stick"}));
  EXPECT_EQ(eval_json(kRead, {{"id", id_of("7-B.sinif")}})["text"], kClassText);
  // The stick's folders are watched too.
  put(usb.path() + "/Mirvo/8-C.sinif", kClassText);
  EXPECT_EQ(calls_after(2), 1);
  EXPECT_EQ(listed().size(), 4u);

  window_->school_watch()->stick_removed(usb.path());
  EXPECT_EQ(calls_after(3), 1);
  EXPECT_EQ(listed(), std::vector<std::string>{"5-A.sinif school"});
  EXPECT_EQ(eval_json(kReadScriptErrors), json::array());
}

// Closing the window drops the watch's connections, and a change afterwards reaches nothing.
TEST_F(SchoolFilesTest, TheWatchStopsWhenTheWindowGoes) {
  g_autoptr(GVolumeMonitor) volumes = g_volume_monitor_get();
  const guint added = g_signal_lookup("mount-added", G_TYPE_VOLUME_MONITOR);
  const auto pending = [&] { return g_signal_has_handler_pending(volumes, added, 0, FALSE); };
  ASSERT_TRUE(pending()) << "the watch follows the drives";
  gtk_widget_destroy(GTK_WIDGET(window()));
  spin(50);
  EXPECT_FALSE(pending()) << "the drive monitor still calls the closed window's watch";
  put(okul_ + "/5-A.sinif", kClassText);
  window_->school_watch()->stick_added(data_->path());
  spin(static_cast<int>(SchoolWatch::kLongest.count()) + 500);
  EXPECT_EQ(window_->school_watch()->watched(), std::vector<std::string>{});
}

// A real mount, seen by GIO's own volume monitor. Needs root and a machine that lets it mount
// a file system, so it runs as a test of its own (see tests/CMakeLists.txt) and is skipped
// elsewhere. A tmpfs is no drive to GIO (it counts it among the system's own file systems),
// and without udisks GIO knows a mount's drive only by the mount's place and name: an ext2
// image mounted under /media with a name beginning "cdrom" is one it can eject, as a real
// stick is under udisks.
TEST_F(SchoolFilesTest, ARealDriveIsSeenWhenMountedAndWhenTakenAway) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  const TempDir work("mirvo-school-drive");
  const std::string content = work.path() + "/content";
  ASSERT_EQ(g_mkdir_with_parents((content + "/Mirvo").c_str(), 0755), 0);
  write_file(content + "/okul.csv", "Ad\nNil\n");
  write_file(content + "/Mirvo/9-D.sinif", kClassText);
  write_file(content + "/Mirvo/not.txt", "x");
  const std::string image = work.path() + "/stick.img";
  const std::string make = "mke2fs -q -F -t ext2 -d '" + content + "' '" + image + "' 4M 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "mke2fs cannot make the drive's image";
  ASSERT_EQ(g_mkdir_with_parents("/media/mirvo-test", 0755), 0);
  char place[] = "/media/mirvo-test/cdrom-XXXXXX";
  ASSERT_NE(mkdtemp(place), nullptr);
  const std::string mounted = place;
  const std::string mount_cmd = "mount -o loop,ro -t ext2 '" + image + "' '" + mounted + "' 2>&1";
  if (std::system(mount_cmd.c_str()) != 0) {
    g_rmdir(mounted.c_str());
    GTEST_SKIP() << "this machine does not let a test mount a file system";
  }
  struct Unmount {
    std::string path;
    bool done = false;
    ~Unmount() {
      if (!done) umount2(path.c_str(), MNT_DETACH);
      g_rmdir(path.c_str());
      g_rmdir("/media/mirvo-test");  // unless another run uses it
    }
  } unmount{mounted};

  EXPECT_EQ(calls_after(0, 20000), 1) << "the mount was not reported";
  const std::vector<std::string> got = listed();
  EXPECT_EQ(got, (std::vector<std::string>{"okul.csv stick", "9-D.sinif stick"}));
  EXPECT_EQ(eval_json(kRead, {{"id", id_of("9-D.sinif")}})["text"], kClassText);

  ASSERT_EQ(umount2(mounted.c_str(), 0), 0) << g_strerror(errno);
  unmount.done = true;
  EXPECT_EQ(calls_after(1, 20000), 1) << "the unmount was not reported";
  EXPECT_EQ(listed(), std::vector<std::string>{});
}

}  // namespace
}  // namespace mirvo::testing
