// The school's files: which files of the school folders and the drives are listed, under ids
// that the host checks and never takes for paths, how each is read, and what a hostile folder
// (links out of it, pipes, ten thousand files, files replaced while they are read, files that
// cannot be read) gets from it. The commands are driven through the host's own command table,
// with the real sandboxed sheet reader.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bridge/command_bridge.h"
#include "bridge/host_commands.h"
#include "data_folder.h"
#include "lists/sheet_file.h"
#include "school/school_files.h"
#include "scratch.h"
#include "sheet_fixtures.h"
#include "storage/class_shelf.h"

namespace mirvo {
namespace {

using nlohmann::json;
using test_support::base64;
using test_support::sheet_fixture;
using test_support::TempDir;
using Strings = std::vector<std::string>;

void write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

Strings names_of(const SchoolListing& listing) {
  Strings names;
  for (const SchoolFile& f : listing.files) names.push_back(f.name);
  return names;
}

const SchoolFile* find(const SchoolListing& listing, const std::string& name) {
  for (const SchoolFile& f : listing.files) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// The reason `path` was left out, or "(listed)" / "(not seen)".
std::string reason_for(const SchoolListing& listing, const std::string& path) {
  for (const SkippedFile& s : listing.skipped) {
    if (s.path == path) return s.reason;
  }
  const std::string name = path.substr(path.rfind('/') + 1);
  return find(listing, name) != nullptr ? "(listed)" : "(not seen)";
}

class SchoolFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(scratch_.path().empty()); }

  // A folder below the scratch folder, made with its parents.
  std::string folder(const std::string& name) {
    const std::string path = scratch_.path() + "/" + name;
    EXPECT_EQ(g_mkdir_with_parents(path.c_str(), 0755), 0) << path;
    return path;
  }

  TempDir scratch_{"mirvo-school-files-test"};
};

TEST(SchoolFileKindTest, ByTheEndOfTheNameInAnyCase) {
  struct Case {
    const char* name;
    std::optional<SchoolFileKind> kind;
  };
  const Case cases[] = {
      {"5-A.sinif", SchoolFileKind::class_file},
      {"5-A.SINIF", SchoolFileKind::class_file},
      {"OOG01001R020.XLS", SchoolFileKind::sheet},
      {"liste.xlsx", SchoolFileKind::sheet},
      {"liste.Ods", SchoolFileKind::sheet},
      {"liste.csv", SchoolFileKind::text_list},
      {"liste.CSV", SchoolFileKind::text_list},
      {"liste.tsv", std::nullopt},
      {"liste.txt", std::nullopt},
      {"5-A.sinif.bak", std::nullopt},
      {"sinif", std::nullopt},
      {".csv", std::nullopt},
      {"liste.", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(school_file_kind(c.name), c.kind) << c.name;
  EXPECT_EQ(max_school_file_bytes(SchoolFileKind::class_file), kMaxClassFileBytes);
  EXPECT_EQ(max_school_file_bytes(SchoolFileKind::sheet), kMaxSheetFileBytes);
  EXPECT_EQ(max_school_file_bytes(SchoolFileKind::text_list), kMaxSheetFileBytes);
}

TEST_F(SchoolFilesTest, ListsTheRegularFilesOfEachKindFolderByFolder) {
  const std::string first = folder("a/mirvo/okul");
  const std::string second = folder("b/mirvo/okul");
  const std::string stick = folder("media/USB");
  folder("media/USB/Mirvo");
  folder("a/mirvo/okul/alt.sinif");
  for (const char* name :
       {"liste.ods", "5-A.sinif", "c.csv", "B.XLSX", "notlar.txt", "resim.png"}) {
    write(first + "/" + name, name);
  }
  write(second + "/a.xls", "a");
  write(stick + "/kok.csv", "k");
  write(stick + "/Mirvo/m.sinif", "m");
  write(stick + "/Mirvo/Belge.docx", "d");

  SchoolFiles files({first, second, scratch_.path() + "/none/mirvo/okul"});
  files.set_sticks({stick});
  const SchoolListing listing = files.list();
  EXPECT_EQ(names_of(listing),
            (Strings{"5-A.sinif", "B.XLSX", "c.csv", "liste.ods", "a.xls", "kok.csv", "m.sinif"}));
  std::vector<std::pair<SchoolPlace, SchoolFileKind>> got;
  for (const SchoolFile& f : listing.files) got.emplace_back(f.place, f.kind);
  using P = SchoolPlace;
  using K = SchoolFileKind;
  EXPECT_EQ(got, (std::vector<std::pair<P, K>>{{P::school, K::class_file},
                                               {P::school, K::sheet},
                                               {P::school, K::text_list},
                                               {P::school, K::sheet},
                                               {P::school, K::sheet},
                                               {P::stick, K::text_list},
                                               {P::stick, K::class_file}}));
  // A folder named as a class file is left out, and says so; a missing folder is no news.
  EXPECT_EQ(listing.skipped,
            (std::vector<SkippedFile>{{first + "/alt.sinif", "not a regular file"}}));
  EXPECT_EQ(describe_skipped(listing.skipped),
            "left out (not a regular file): " + first + "/alt.sinif\n");
  // Without the drive, only the school folders.
  files.set_sticks({});
  EXPECT_EQ(names_of(files.list()),
            (Strings{"5-A.sinif", "B.XLSX", "c.csv", "liste.ods", "a.xls"}));
}

TEST_F(SchoolFilesTest, IdsAreCheckedAndNeverTakenForPaths) {
  const std::string okul = folder("share/mirvo/okul");
  write(okul + "/5-A.sinif", "birinci");
  write(okul + "/5-B.sinif", "ikinci");
  write(scratch_.path() + "/disarida.sinif", "dışarıda");
  SchoolFiles files({okul});
  const SchoolListing listing = files.list();
  ASSERT_EQ(listing.files.size(), 2u);
  std::set<std::string> ids;
  for (const SchoolFile& f : listing.files) {
    EXPECT_TRUE(is_shelf_id(f.id)) << f.id;
    EXPECT_EQ(f.id.find(f.name), std::string::npos);
    ids.insert(f.id);
    Result<SchoolFileRead> read = files.read(f.id);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value().name, f.name);
    EXPECT_EQ(read.value().bytes, f.name == "5-A.sinif" ? "birinci" : "ikinci");
  }
  EXPECT_EQ(ids.size(), 2u);

  struct Refused {
    std::string id;
    std::string text;
  };
  const Refused refused[] = {
      {"", "invalid school file id"},
      {"../disarida.sinif", "invalid school file id"},
      {okul + "/5-A.sinif", "invalid school file id"},
      {"5-A.sinif", "invalid school file id"},
      {std::string(65, 'a'), "invalid school file id"},
      {std::string(32, 'a'), "no such school file"},
      {"disarida", "no such school file"},
  };
  for (const Refused& r : refused) {
    Result<SchoolFileRead> read = files.read(r.id);
    ASSERT_FALSE(read.ok()) << r.id;
    EXPECT_EQ(read.error().text, r.text) << r.id;
  }
  // Another set of folders knows none of these ids.
  EXPECT_EQ(SchoolFiles({scratch_.path()}).read(listing.files[0].id).error().text,
            "no such school file");

  // An unchanged file keeps its id; a changed one gets a new id, and the old one no longer
  // reads, since it named the file as it was.
  EXPECT_EQ(files.list().files[0].id, listing.files[0].id);
  const std::string old_id = find(listing, "5-A.sinif")->id;
  write(okul + "/5-A.sinif", "birinci, yeni dönem");
  EXPECT_EQ(files.read(old_id).error().text, "the file has changed since it was listed");
  const SchoolListing again = files.list();
  const std::string new_id = find(again, "5-A.sinif")->id;
  EXPECT_NE(new_id, old_id);
  EXPECT_EQ(find(again, "5-B.sinif")->id, find(listing, "5-B.sinif")->id);
  EXPECT_EQ(files.read(old_id).error().text, "no such school file");
  ASSERT_TRUE(files.read(new_id).ok());
  EXPECT_EQ(files.read(new_id).value().bytes, "birinci, yeni dönem");
  // An id read before any list is found by listing first.
  EXPECT_EQ(SchoolFiles({okul}).read(new_id).value().bytes, "birinci, yeni dönem");
  // A file taken away no longer reads.
  ASSERT_EQ(unlink((okul + "/5-B.sinif").c_str()), 0);
  EXPECT_FALSE(files.read(find(listing, "5-B.sinif")->id).ok());
}

TEST_F(SchoolFilesTest, NoLinkIsFollowedOutOfAFolder) {
  const std::string okul = folder("share/mirvo/okul");
  const std::string outside = folder("gizli");
  write(outside + "/gizli.sinif", "gizli");
  write(outside + "/gizli.csv", "gizli");
  write(okul + "/gercek.csv", "gercek");
  struct Link {
    std::string name;
    std::string target;
  };
  const Link links[] = {
      {"etc.sinif", "/etc"},
      {"passwd.csv", "/etc/passwd"},
      {"disari.xls", outside + "/gizli.csv"},
      {"yakin.csv", okul + "/gercek.csv"},  // even one that stays inside the folder
      {"sifir.ods", "/dev/zero"},
      {"kirik.xlsx", outside + "/yok.xlsx"},
  };
  for (const Link& l : links) {
    ASSERT_EQ(symlink(l.target.c_str(), (okul + "/" + l.name).c_str()), 0) << l.name;
  }
  // Drives whose "Mirvo" folder is a link: to /etc, and to a folder with class files in it.
  const std::string usb1 = folder("media/USB1");
  const std::string usb2 = folder("media/USB2");
  ASSERT_EQ(symlink("/etc", (usb1 + "/Mirvo").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (usb2 + "/Mirvo").c_str()), 0);
  write(usb2 + "/kendi.csv", "kendi");

  SchoolFiles files({okul});
  files.set_sticks({usb1, usb2});
  const SchoolListing listing = files.list();
  EXPECT_EQ(names_of(listing), (Strings{"gercek.csv", "kendi.csv"}));
  for (const Link& l : links) {
    EXPECT_EQ(reason_for(listing, okul + "/" + l.name), "a symbolic link, which is not followed")
        << l.name;
  }
  // The linked "Mirvo" folders are not read at all.
  for (const std::string& usb : {usb1, usb2}) {
    EXPECT_EQ(reason_for(listing, usb + "/Mirvo"), "a symbolic link, which is not followed");
  }
}

TEST_F(SchoolFilesTest, TenThousandFilesListFiveHundredAndSayWhichWereLeftOut) {
  const std::string okul = folder("share/mirvo/okul");
  const std::string more = folder("more/mirvo/okul");
  for (int i = 0; i < 10000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/liste-%05d.csv", i);
    const int fd = open((okul + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, name + 1, 5), 5);
    close(fd);
  }
  write(more + "/son.sinif", "{}");
  SchoolFiles files({okul, more});
  const auto start = std::chrono::steady_clock::now();
  const SchoolListing listing = files.list();
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(listing.files.size(), kMaxSchoolFiles);
  EXPECT_EQ(listing.files.front().name, "liste-00000.csv");
  EXPECT_EQ(listing.files.back().name, "liste-00499.csv");
  // Every file after the 500th is left out, the other folder's too, each named.
  ASSERT_EQ(listing.skipped.size(), 10000u - kMaxSchoolFiles + 1);
  EXPECT_EQ(listing.skipped.front(),
            (SkippedFile{okul + "/liste-00500.csv", "more than 500 files in all"}));
  EXPECT_EQ(listing.skipped.back(),
            (SkippedFile{more + "/son.sinif", "more than 500 files in all"}));
  const std::string note = describe_skipped(listing.skipped);
  EXPECT_EQ(note.substr(0, note.find(':') + 1), "left out (more than 500 files in all):");
  EXPECT_NE(note.find(okul + "/liste-00509.csv and 9491 more\n"), std::string::npos) << note;
  EXPECT_EQ(note.find("liste-00510"), std::string::npos) << "at most ten names";
  // The last listed reads like the first.
  EXPECT_EQ(files.read(listing.files.back().id).value().bytes, "liste");
  // Not a limit of this test, but a sign of a list that reads what it leaves out.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(took).count(), 20);
}

TEST_F(SchoolFilesTest, EachKindWithinItsSizeLimit) {
  const std::string okul = folder("share/mirvo/okul");
  struct Case {
    std::string name;
    size_t size;
    bool listed;
  };
  const Case cases[] = {
      {"tam.csv", kMaxSheetFileBytes, true},        {"buyuk.csv", kMaxSheetFileBytes + 1, false},
      {"buyuk.xls", kMaxSheetFileBytes + 1, false}, {"sinif.sinif", kMaxSheetFileBytes + 1, true},
      {"tam.sinif", kMaxClassFileBytes, true},      {"buyuk.sinif", kMaxClassFileBytes + 1, false},
  };
  for (const Case& c : cases) {
    write(okul + "/" + c.name, "");
    ASSERT_EQ(truncate((okul + "/" + c.name).c_str(), static_cast<off_t>(c.size)), 0);
  }
  const SchoolListing listing = SchoolFiles({okul}).list();
  for (const Case& c : cases) {
    EXPECT_EQ(reason_for(listing, okul + "/" + c.name), c.listed ? "(listed)"
                                                        : c.name.ends_with(".sinif")
                                                            ? "larger than 64 MB"
                                                            : "larger than 20 MB")
        << c.name;
  }
}

TEST_F(SchoolFilesTest, APipeIsNeverOpenedNorWaitedFor) {
  const std::string okul = folder("share/mirvo/okul");
  ASSERT_EQ(mkfifo((okul + "/boru.csv").c_str(), 0644), 0);
  write(okul + "/liste.csv", "Ad\nEce\n");
  SchoolFiles files({okul});
  const SchoolListing listing = files.list();
  EXPECT_EQ(names_of(listing), Strings{"liste.csv"});
  EXPECT_EQ(reason_for(listing, okul + "/boru.csv"), "not a regular file");
  // A pipe put in place of a listed file after the list is refused, at once.
  ASSERT_EQ(unlink((okul + "/liste.csv").c_str()), 0);
  ASSERT_EQ(mkfifo((okul + "/liste.csv").c_str(), 0644), 0);
  Result<SchoolFileRead> read = files.read(listing.files[0].id);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().text, "the file has changed since it was listed");
}

// A version of a file that tells which one it is: a header with its number, then its own
// letter, `size` bytes in all.
std::string version_text(int k, size_t size) {
  char header[16];
  std::snprintf(header, sizeof header, "v%07d\n", k);
  std::string text(header);
  text.resize(size, static_cast<char>('a' + k % 26));
  return text;
}

// Whether `bytes` is version k of size `size_of(k)` or a start of it (the file as a plain copy
// leaves it part-way), and not two versions together. Sets `whole` when it is the whole version.
bool one_version(const std::string& bytes, const std::function<size_t(int)>& size_of, bool& whole) {
  whole = false;
  int k = -1;
  if (bytes.size() < 9) {
    // The file emptied, or its header part-written.
    return bytes.find_first_not_of("v0123456789") == std::string::npos;
  }
  if (std::sscanf(bytes.c_str(), "v%07d\n", &k) != 1 || k < 0) return false;
  const std::string expected = version_text(k, size_of(k));
  if (bytes.size() > expected.size() || expected.compare(0, bytes.size(), bytes) != 0) return false;
  whole = bytes.size() == expected.size();
  return true;
}

TEST_F(SchoolFilesTest, AFileReplacedWhileItIsReadIsReadWholeOrNotAtAll) {
  const std::string okul = folder("share/mirvo/okul");
  const std::string path = okul + "/liste.csv";
  constexpr size_t kSize = 1024 * 1024;
  struct Way {
    const char* label;
    // How the writer puts version k in place.
    std::function<void(int)> put;
    std::function<size_t(int)> size_of;
  };
  const std::string temp = okul + "/.liste.csv.tmp";
  const Way ways[] = {
      // As a careful copy does it (and the README tells): a new file renamed over the old.
      {"renamed over the old one",
       [&](int k) {
         write(temp, version_text(k, kSize));
         std::rename(temp.c_str(), path.c_str());
       },
       [](int) { return kSize; }},
      // As a plain copy (cp, scp) does it: the same file emptied and written again, each
      // version a little longer than the one before.
      {"emptied and written again",
       [&](int k) { write(path, version_text(k, kSize + static_cast<size_t>(k))); },
       [](int k) { return kSize + static_cast<size_t>(k); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.label);
    unlink(path.c_str());
    write(path, version_text(0, way.size_of(0)));
    std::atomic<bool> stop{false};
    std::thread writer([&] {
      for (int k = 1; !stop; ++k) {
        way.put(k);
        std::this_thread::sleep_for(std::chrono::microseconds(k % 4 == 0 ? 2000 : 100 * (k % 5)));
      }
    });
    SchoolFiles files({okul});
    int whole = 0, refused = 0, attempts = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((attempts < 500 || whole < 50 || refused < 5) &&
           std::chrono::steady_clock::now() < until) {
      ++attempts;
      const SchoolListing listing = files.list();
      if (listing.files.empty()) continue;
      Result<SchoolFileRead> read = files.read(listing.files[0].id);
      if (!read.ok()) {
        ++refused;
        continue;
      }
      bool complete = false;
      ASSERT_TRUE(one_version(read.value().bytes, way.size_of, complete))
          << "two versions mixed in a read of " << read.value().bytes.size()
          << " bytes: " << read.value().bytes.substr(0, 9);
      if (complete) ++whole;
    }
    stop = true;
    writer.join();
    EXPECT_GE(whole, 50) << attempts << " attempts, " << refused << " refused";
    EXPECT_GE(refused, 5) << "the writer never got in the way of a read";
  }
}

// One file that cannot be read is left out with a note, and the others are listed and read as
// ever. Root reads any file, so unit.school_unreadable runs this as another user.
TEST_F(SchoolFilesTest, SchoolUnreadableFileIsLeftOutAndTheOthersStay) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file; unit.school_unreadable runs this";
  const std::string okul = folder("share/mirvo/okul");
  const std::string usb = folder("media/USB");
  folder("media/USB/Mirvo");
  write(okul + "/acik.csv", "Ad\nEce\n");
  write(okul + "/kilitli.csv", "Ad\nNil\n");
  write(okul + "/sonra.sinif", "{}");
  write(usb + "/kok.csv", "k");
  write(usb + "/Mirvo/icerde.csv", "i");
  ASSERT_EQ(chmod((okul + "/kilitli.csv").c_str(), 0), 0);
  ASSERT_EQ(chmod((usb + "/Mirvo").c_str(), 0), 0);
  SchoolFiles files({okul});
  files.set_sticks({usb});
  const SchoolListing listing = files.list();
  EXPECT_EQ(names_of(listing), (Strings{"acik.csv", "sonra.sinif", "kok.csv"}));
  EXPECT_EQ(reason_for(listing, okul + "/kilitli.csv"),
            "cannot be read: Permission denied (os error 13)");
  EXPECT_EQ(reason_for(listing, usb + "/Mirvo"), "Permission denied (os error 13)");
  // One that turns unreadable after the list fails alone.
  ASSERT_EQ(chmod((okul + "/sonra.sinif").c_str(), 0), 0);
  Result<SchoolFileRead> locked = files.read(find(listing, "sonra.sinif")->id);
  ASSERT_FALSE(locked.ok());
  EXPECT_EQ(locked.error().text, "Permission denied (os error 13)");
  EXPECT_EQ(files.read(find(listing, "acik.csv")->id).value().bytes, "Ad\nEce\n");
  EXPECT_EQ(files.read(find(listing, "kok.csv")->id).value().bytes, "k");
}

TEST(SchoolFilesNoteTest, OneLinePerReasonWithAFewNames) {
  const std::vector<SkippedFile> skipped = {
      {"/a/1.csv", "not a regular file"},   {"/a/2.csv", "larger than 20 MB"},
      {"/a/3.csv", "not a regular file"},   {"/a/4.csv", "not a regular file"},
      {"/a/\xff.csv", "larger than 20 MB"},
  };
  EXPECT_EQ(describe_skipped(skipped, 2),
            "left out (not a regular file): /a/1.csv, /a/3.csv and 1 more\n"
            "left out (larger than 20 MB): /a/2.csv, /a/\xef\xbf\xbd.csv\n");
  EXPECT_EQ(describe_skipped({}), "");
}

// list_school_files and read_school_file through the host's command table.
class SchoolCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    okul_ = scratch_.path() + "/okul";
    usb_ = scratch_.path() + "/USB";
    ASSERT_EQ(mkdir(okul_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(usb_.c_str(), 0755), 0);
    SchoolFiles school({okul_});
    school.set_sticks({usb_});
    add_host_commands(bridge_, StateStore(test_support::data_folder(scratch_.path())),
                      ClassShelf(test_support::data_folder(scratch_.path())), {},
                      SheetReader{MIRVO_SHEET_READER}, school);
  }

  CommandAnswer call(const std::string& name, const json& args) {
    std::vector<CommandAnswer> got;
    bridge_.call(Channel::invoke, name, args, true,
                 [&got](CommandAnswer a) { got.push_back(std::move(a)); });
    const gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    while (got.empty() && g_get_monotonic_time() < deadline)
      g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(got.size(), 1u);
    return got.empty() ? CommandAnswer(Error{"test", "<no answer>"}) : got.front();
  }

  TempDir scratch_{"mirvo-school-commands-test"};
  std::string okul_, usb_;
  CommandBridge bridge_;
};

TEST_F(SchoolCommandsTest, ListedFilesAnswerAsTheirKindIsRead) {
  const std::string class_text = R"({"className":"5-B","students":[{"name":"Çağrı"}]})";
  write(okul_ + "/5-B.sinif", class_text);
  write(okul_ + "/okul.xls", sheet_fixture("eokul-sinif-listesi.xls"));
  write(okul_ + "/liste.ods", sheet_fixture("duz-liste.ods"));
  write(usb_ + "/6-A.csv", "Adı Soyadı\nEce Nil\n");
  write(okul_ + "/bozuk.sinif", "{\"className\":\"\xff\xfe\"}");
  write(okul_ + "/sahte.xlsx", "\x89PNG\r\n\x1a\n");

  CommandAnswer listed = call("list_school_files", json::object());
  ASSERT_TRUE(listed.ok()) << listed.error();
  std::map<std::string, std::string> ids;
  Strings shown;
  for (const json& f : listed.value()) {
    ASSERT_EQ(f.size(), 3u) << f.dump();
    shown.push_back(f["name"].get<std::string>() + " " + f["place"].get<std::string>());
    ids[f["name"]] = f["id"];
  }
  EXPECT_EQ(shown, (Strings{"5-B.sinif school", "bozuk.sinif school", "liste.ods school",
                            "okul.xls school", "sahte.xlsx school", "6-A.csv stick"}));

  const auto read = [&](const std::string& name) {
    return call("read_school_file", {{"id", ids[name]}});
  };
  CommandAnswer a = read("5-B.sinif");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value(), (json{{"name", "5-B.sinif"}, {"text", class_text}}));
  for (const std::string name : {"okul.xls", "liste.ods"}) {
    a = read(name);
    ASSERT_TRUE(a.ok()) << a.error();
    const std::string grid = name == "okul.xls" ? "eokul-sinif-listesi.xls" : "duz-liste.ods";
    json expected = json::parse(sheet_fixture(grid + ".grid.json"));
    expected["name"] = name;
    EXPECT_EQ(a.value(), expected) << name;
  }
  a = read("6-A.csv");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value(), (json{{"name", "6-A.csv"}, {"data", base64("Adı Soyadı\nEce Nil\n")}}));
  // What cannot be read fails alone, and the next call is answered as before.
  a = read("bozuk.sinif");
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().text, "stream did not contain valid UTF-8");
  a = read("sahte.xlsx");
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().text, "the file is not a spreadsheet (xls, xlsx or ods)");
  EXPECT_EQ(call("read_school_file", {{"id", okul_ + "/5-B.sinif"}}).error().text,
            "invalid school file id");
  EXPECT_FALSE(call("read_school_file", json::object()).ok());
  EXPECT_FALSE(call("read_school_file", {{"id", 5}}).ok());
  EXPECT_TRUE(read("5-B.sinif").ok());
}

TEST_F(SchoolCommandsTest, WithoutFoldersNothingIsListed) {
  CommandBridge bare;
  add_host_commands(bare, StateStore(test_support::data_folder(scratch_.path())),
                    ClassShelf(test_support::data_folder(scratch_.path())), {});
  write(okul_ + "/5-B.sinif", "{}");
  std::vector<CommandAnswer> got;
  bare.call(Channel::invoke, "list_school_files", json::object(), true,
            [&got](CommandAnswer a) { got.push_back(std::move(a)); });
  while (got.empty()) g_main_context_iteration(nullptr, TRUE);
  ASSERT_TRUE(got[0].ok());
  EXPECT_EQ(got[0].value(), json::array());
}

}  // namespace
}  // namespace mirvo
