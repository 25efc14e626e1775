// Bad input at the edges, in the real window: class files that are huge, very long or cut
// short, a state file edited into nonsense, a full disk and a data directory that turns
// read-only while the program runs. Each is answered with its message or with silence, and
// nothing of the class is lost.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "harness.h"

namespace mirvo::testing {
namespace {

constexpr const char* kLoaded = "Sınıf başarıyla yüklendi.";
constexpr const char* kRejected = "Bu dosya geçerli bir Mirvo sınıf dosyası değil.";

class BadInputTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(eval_json(kInstallErrorCollector), true);
    ASSERT_TRUE(wait_until([&] { return file_exists(state_file()); }))
        << "start-up writes the state file";
  }

  void TearDown() override {
    if (!undo_.empty()) {
      std::system(undo_.c_str());
      undo_.clear();
    }
    if (!mounted_.empty()) {
      umount2(mounted_.c_str(), MNT_DETACH);
      mounted_.clear();
    }
    HostTest::TearDown();
  }

  // Types names into the student field and presses Enter for each, as the teacher does.
  void add_students(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      eval_json(
          "el('studentName').value = " + nlohmann::json(n).dump() +
          ";"
          "el('studentName').dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: "
          "true}));"
          "return true;");
    }
  }

  // Hands the page a chosen file whose text the script `text_js` builds, as the file input
  // does after the chooser closes.
  void import_file(const std::string& text_js, int timeout_ms = 10000) {
    eval_json(
        "const text = " + text_js +
            ";"
            "importClassFile(new File([text], 'sinif.sinif', {type: 'application/octet-stream'}));"
            "return true;",
        timeout_ms);
  }

  std::string take_message(int timeout_ms = 15000) {
    return mirvo::testing::take_message(window(), timeout_ms);
  }

  nlohmann::json roster_on_screen() {
    return eval_json(
        "return {counter: el('counter').textContent, className: el('className').value,"
        "names: [...document.querySelectorAll('#students .student strong')].map(e => "
        "e.textContent)};");
  }

  nlohmann::json state_json() {
    return nlohmann::json::parse(read_file(state_file()), nullptr, false);
  }

  void expect_no_script_errors() {
    EXPECT_EQ(eval_json(kReadScriptErrors), nlohmann::json::array());
  }

  std::string mounted_;
  std::string undo_;
};

// --- Class files ------------------------------------------------------------------------------

TEST_F(BadInputTest, FiftyMegabyteClassFileLoadsWhole) {
  add_students({"Ali", "Ayşe"});
  // Ten students, each with a 5 MiB photo: a class file of a little over 50 MB.
  import_file(
      "JSON.stringify({app: 'Mirvo', version: 1, exportedAt: new Date().toISOString(), className: "
      "'9-A',"
      "  students: Array.from({length: 10}, (_, i) => ({id: 'b' + i, name: 'Büyük ' + i,"
      "    photo: 'data:image/png;base64,' + String.fromCharCode(65 + i).repeat(5 * 1024 * 1024),"
      "    balloon: 'balon1'}))}, null, 2)",
      60000);
  EXPECT_EQ(take_message(60000), kLoaded);
  ASSERT_TRUE(wait_until(
      [&] {
        const auto j = state_json();
        return j.is_object() && j.value("className", "") == "9-A" && j["students"].size() == 10;
      },
      60000))
      << "the state file holds the big class";
  const auto j = state_json();
  for (int i = 0; i < 10; ++i) {
    const std::string photo = j["students"][i]["photo"];
    EXPECT_EQ(photo.size(), std::strlen("data:image/png;base64,") + 5u * 1024 * 1024)
        << "photo " << i;
    EXPECT_EQ(photo.back(), static_cast<char>('A' + i)) << "photo " << i << " arrives whole";
  }
  EXPECT_GE(read_file(state_file()).size(), 50u * 1024 * 1024);
  const auto shown = roster_on_screen();
  EXPECT_EQ(shown["counter"], "10 öğrenci");
  EXPECT_EQ(shown["className"], "9-A");
  expect_no_script_errors();
}

TEST_F(BadInputTest, TwoThousandStudentsLoadAndFly) {
  import_file(
      "JSON.stringify({app: 'Mirvo', version: 1, className: 'Okul',"
      "  students: Array.from({length: 2000}, (_, i) => ({id: 's' + i, name: 'Öğrenci ' + (i + 1), "
      "photo: '',"
      "    balloon: ['balon1', 'balon24', 'balon3'][i % 3]}))}, null, 2)");
  EXPECT_EQ(take_message(30000), kLoaded);
  ASSERT_TRUE(wait_until(
      [&] {
        const auto j = state_json();
        return j.is_object() && j["students"].size() == 2000;
      },
      30000));
  const auto j = state_json();
  EXPECT_EQ(j["students"][1999]["name"], "Öğrenci 2000");
  EXPECT_EQ(j["students"][1]["balloon"], "balon24");
  EXPECT_NE(j["students"][2]["balloon"], "balon3") << "a name outside the catalogue is replaced";
  EXPECT_EQ(roster_on_screen()["counter"], "2000 öğrenci");

  // The whole school on the sky: every card waits, at the smallest card size, and flies.
  const auto activity = eval_json(
      "el('startBtn').click();"
      "const cards = document.querySelectorAll('#waiting .balloon');"
      "const bw = el('waiting').style.getPropertyValue('--bw');"
      "cards[1000].click();"
      "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));"
      "return {cards: cards.length, bw, flying: state.flying.size,"
      "        elements: document.querySelectorAll('#sky > .flying').length};",
      nlohmann::json::array(), 30000);
  EXPECT_EQ(activity["cards"], 2000);
  EXPECT_EQ(activity["bw"], "44px");
  EXPECT_EQ(activity["flying"], 1);
  EXPECT_EQ(activity["elements"], 1);
  expect_no_script_errors();
}

TEST_F(BadInputTest, TruncatedClassFileIsRejectedAndNothingChanges) {
  add_students({"Ali", "Ayşe", "Can"});
  ASSERT_TRUE(wait_until([&] { return state_json()["students"].size() == 3; }));
  const std::string before = read_file(state_file());
  const auto shown_before = roster_on_screen();
  // A class file written by the page itself, then cut at several places.
  const std::string whole =
      "JSON.stringify({app: 'Mirvo', version: 1, exportedAt: new Date().toISOString(), className: "
      "'Kesik',"
      "  students: state.students.map(s => ({id: s.id + 'x', name: s.name + ' 2', photo: s.photo, "
      "balloon: s.balloon}))},"
      "  null, 2)";
  for (const char* cut :
       {"1", "Math.floor(w.length / 2)", "w.length - 1", "w.lastIndexOf('[') + 1"}) {
    SCOPED_TRACE(cut);
    import_file("(() => { const w = " + whole + "; return w.slice(0, " + cut + "); })()");
    EXPECT_EQ(take_message(), kRejected);
    EXPECT_EQ(read_file(state_file()), before) << "the state file is not touched";
    EXPECT_EQ(roster_on_screen(), shown_before) << "the roster on screen stays";
  }
  // The same file whole is taken, so the rejections were about the cut alone.
  import_file(whole);
  EXPECT_EQ(take_message(), kLoaded);
  ASSERT_TRUE(wait_until([&] { return state_json().value("className", "") == "Kesik"; }));
  expect_no_script_errors();
}

// --- The state file ------------------------------------------------------------------------------

TEST_F(BadInputTest, StateFileEditedIntoNonsenseIsIgnored) {
  add_students({"Ali", "Ayşe"});
  ASSERT_TRUE(wait_until([&] { return state_json()["students"].size() == 2; }));
  const std::vector<std::string> nonsense = {
      "{{{ bozuk dosya",
      "{\"students\": \"hepsi\"}",
      "[1, 2, 3]",
      "null",
      "\xff\xfe{\"students\": []}",  // not UTF-8
      "{\"className\": \"Yarım\", \"students\": [{\"name\": \"Ya",
  };
  for (const std::string& text : nonsense) {
    SCOPED_TRACE(text);
    close_window();
    write_file(state_file(), text);
    open_window();
    ASSERT_EQ(eval_json(kInstallErrorCollector), true);
    // Give the start-up's read of the state file time to answer.
    spin(1500);
    EXPECT_TRUE(message_box_texts(window()).empty()) << "no message for a broken state file";
    const auto shown = roster_on_screen();
    EXPECT_EQ(shown["counter"], "2 öğrenci") << "the class from the page's own storage is shown";
    EXPECT_EQ(shown["names"], nlohmann::json::array({"1. Ali", "2. Ayşe"}));
    EXPECT_EQ(read_file(state_file()), text) << "the file is not rewritten before the next change";
    // The next change writes the shown class over it.
    add_students({"Can"});
    ASSERT_TRUE(wait_until([&] {
      const auto j = state_json();
      return j.is_object() && j["students"].size() == 3;
    })) << read_file(state_file());
    EXPECT_EQ(state_json()["students"][0]["name"], "Ali");
    expect_no_script_errors();
    // Back to two for the next round.
    eval_json("document.querySelector('#students .student:last-child .del').click(); return true;");
    ASSERT_TRUE(wait_until([&] { return state_json()["students"].size() == 2; }));
  }
}

TEST_F(BadInputTest, StateFileWithOddEntriesKeepsThePageWorking) {
  close_window();
  write_file(state_file(),
             "{\"className\": \"Elle\", \"students\": [null, 5, \"metin\", {\"name\": 7},"
             " {\"id\": \"t\", \"name\": \"Tamam\", \"photo\": \"javascript:alert(1)\", "
             "\"balloon\": \"balon99\"}]}");
  open_window();
  ASSERT_EQ(eval_json(kInstallErrorCollector), true);
  spin(1500);
  EXPECT_TRUE(message_box_texts(window()).empty());
  // Whatever the page makes of the odd entries, the good one is shown and the page works on.
  const auto shown = roster_on_screen();
  EXPECT_EQ(shown["className"], "Elle");
  bool tamam_shown = false;
  for (const auto& n : shown["names"])
    tamam_shown |= n.get<std::string>().find("Tamam") != std::string::npos;
  EXPECT_TRUE(tamam_shown) << shown.dump();
  add_students({"Yeni"});
  ASSERT_TRUE(wait_until([&] {
    const auto j = state_json();
    if (!j.is_object() || !j["students"].is_array() || j["students"].empty()) return false;
    return j["students"].back().is_object() && j["students"].back().value("name", "") == "Yeni";
  })) << "a change after loading saves the class: "
      << read_file(state_file());
  const auto activity = eval_json(
      "el('startBtn').click();"
      "return [...document.querySelectorAll('#waiting .balloon .name')].map(e => e.textContent);");
  EXPECT_NE(activity.dump().find("Yeni"), std::string::npos) << activity.dump();
  EXPECT_EQ(eval_json("return document.querySelectorAll('img[src^=\"javascript\"]').length;"), 0)
      << "a stored photo reaches markup only when it is a picture";
  expect_no_script_errors();
}

// --- The disk ----------------------------------------------------------------------------------

TEST_F(BadInputTest, FullDiskUnderTheStateFileLosesNothing) {
  add_students({"Ali", "Ayşe"});
  ASSERT_TRUE(wait_until([&] { return state_json()["students"].size() == 2; }));
  const std::string saved = read_file(state_file());
  close_window();
  // A 3 MiB file system in place of the data directory, holding the saved class.
  const std::string dir = app_dir();
  const std::string keep = data_home_->path() + "/kept";
  std::filesystem::rename(dir, keep);
  std::filesystem::create_directory(dir);
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=3m") != 0) {
    const std::string why = std::strerror(errno);
    std::filesystem::remove(dir);
    std::filesystem::rename(keep, dir);
    open_window();
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << why
                 << "); the full-disk case is not run";
  }
  mounted_ = dir;
  std::filesystem::copy(keep, dir, std::filesystem::copy_options::recursive);
  open_window();
  ASSERT_EQ(eval_json(kInstallErrorCollector), true);
  spin(1000);
  ASSERT_EQ(roster_on_screen()["counter"], "2 öğrenci");

  // A class with a 4 MiB photo does not fit: it is loaded all the same, with its one message.
  import_file(
      "JSON.stringify({className: 'Dolu', students: [{id: 'f', name: 'Fotoğraflı',"
      " photo: 'data:image/png;base64,' + 'Q'.repeat(4 * 1024 * 1024), balloon: 'balon2'}]})");
  EXPECT_EQ(take_message(), kLoaded) << "a failure to store gives no message of its own";
  EXPECT_EQ(read_file(state_file()), saved) << "the state file keeps the last class that fitted";
  EXPECT_EQ(roster_on_screen()["counter"], "1 öğrenci");

  // Another change while the disk is full: silent, and the page goes on.
  add_students({"Can"});
  spin(500);
  EXPECT_TRUE(message_box_texts(window()).empty());
  EXPECT_EQ(read_file(state_file()), saved);
  EXPECT_EQ(roster_on_screen()["counter"], "2 öğrenci");

  // Once the class fits again, the next change stores it.
  eval_json("document.querySelector('#students .student:first-child .del').click(); return true;");
  ASSERT_TRUE(wait_until([&] {
    const auto j = state_json();
    return j.is_object() && j.value("className", "") == "Dolu" && j["students"].size() == 1 &&
           j["students"][0]["name"] == "Can";
  })) << read_file(state_file()).substr(0, 300);
  EXPECT_TRUE(message_box_texts(window()).empty());
  expect_no_script_errors();
}

TEST_F(BadInputTest, DataDirectoryTurnedReadOnlyWhileRunning) {
  add_students({"Ali", "Ayşe"});
  ASSERT_TRUE(wait_until([&] { return state_json()["students"].size() == 2; }));
  const std::string saved = read_file(state_file());
  const std::string dir = app_dir();
  // Root is not stopped by permission bits, so the directory is made immutable, or else
  // mounted read-only over itself.
  std::string how;
  if (std::system(("chattr +i '" + dir + "' 2>/dev/null").c_str()) == 0) {
    undo_ = "chattr -i '" + dir + "'";
    how = "immutable";
  } else if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0) {
    mounted_ = dir;
    if (mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      GTEST_SKIP() << "cannot remount the data directory read-only: " << std::strerror(errno);
    }
    how = "read-only bind mount";
  } else {
    GTEST_SKIP() << "neither chattr +i nor a read-only bind mount is possible here";
  }
  // The directory really refuses a new file now.
  ASSERT_FALSE(std::filesystem::exists(dir + "/probe"));
  write_file(dir + "/probe", "x");
  ASSERT_FALSE(std::filesystem::exists(dir + "/probe")) << how << " does not protect the directory";

  add_students({"Can"});
  eval_json(
      "el('className').value = 'Salt okunur'; el('className').dispatchEvent(new Event('input')); "
      "return true;");
  spin(800);
  EXPECT_TRUE(message_box_texts(window()).empty()) << "a failed save shows nothing";
  EXPECT_EQ(read_file(state_file()), saved) << "the old state file stays readable and whole";
  EXPECT_FALSE(std::filesystem::exists(state_file() + ".tmp"));
  const auto shown = roster_on_screen();
  EXPECT_EQ(shown["counter"], "3 öğrenci") << "the page goes on with the new student";

  // Writable again: the next change stores everything, the student added meanwhile too.
  if (!undo_.empty()) {
    ASSERT_EQ(std::system(undo_.c_str()), 0);
    undo_.clear();
  } else {
    ASSERT_EQ(umount2(mounted_.c_str(), MNT_DETACH), 0);
    mounted_.clear();
  }
  add_students({"Deniz"});
  ASSERT_TRUE(wait_until([&] {
    const auto j = state_json();
    return j.is_object() && j["students"].size() == 4 && j.value("className", "") == "Salt okunur";
  })) << read_file(state_file());
  EXPECT_EQ(state_json()["students"][2]["name"], "Can");
  expect_no_script_errors();
}

}  // namespace
}  // namespace mirvo::testing
