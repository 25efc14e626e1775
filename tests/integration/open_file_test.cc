// A class file given to the program at start (a double-click in the file manager), in the
// real window: the window opens as usual and the file goes through the page's own import,
// with the same checks and messages as the import button. A file that cannot be read gets a
// message box naming it. Whatever is refused leaves the class and the state file as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/host_config.h"
#include "class_file_opener.h"
#include "harness.h"
#include "lists/sheet_file.h"

namespace mirvo::testing {
namespace {

constexpr const char* kLoaded = "Sınıf başarıyla yüklendi.";
constexpr const char* kRejected = "Bu dosya geçerli bir Mirvo sınıf dosyası değil.";

// The class already on the board: "Eski" with three students.
const char* kOldState =
    R"({"className":"Eski","students":[{"id":"e1","name":"Ali","balloon":"balon1.webp"},)"
    R"({"id":"e2","name":"Ayşe","balloon":"balon2.webp"},{"id":"e3","name":"Can","balloon":"balon3.webp"}]})";

// A class file as the export writes it: "5-B" with four students.
const char* kClassFile = R"({
  "app": "Mirvo", "version": 1, "exportedAt": "2026-11-02T09:00:00.000Z", "className": "5-B",
  "students": [
    {"id": "b1", "name": "Deniz", "balloon": "balon4.webp"},
    {"id": "b2", "name": "Ece <b>kalın</b>", "balloon": "balon5.webp"},
    {"id": "b3", "name": "Mert", "balloon": "balon6.webp"},
    {"id": "b4", "name": "Zeynep", "balloon": "balon7.webp"}
  ]
})";

class OpenFileTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    files_ = std::make_unique<TempDir>();
    ASSERT_FALSE(files_->path().empty());
    close_window();
    std::filesystem::create_directories(app_dir());
    write_file(state_file(), kOldState);
  }

  // Starts the window as the program does when it is given `path`.
  void open_with(const std::string& path) {
    auto created = test_support::create_real_window();
    ASSERT_TRUE(created.ok()) << created.error();
    window_ = std::move(created.value());
    window_->open_class_file(path);
  }

  std::string take_message(int timeout_ms = 30000) {
    return mirvo::testing::take_message(window(), timeout_ms);
  }

  nlohmann::json stored() { return nlohmann::json::parse(read_file(state_file())); }

  std::unique_ptr<TempDir> files_;
};

TEST_F(OpenFileTest, AClassFileReplacesTheClassAndIsSaved) {
  const std::string path = files_->path() + "/5-B.sinif";
  write_file(path, kClassFile);
  open_with(path);
  EXPECT_EQ(take_message(), kLoaded);
  ASSERT_TRUE(wait_until([&] { return stored()["className"] == "5-B"; }, 10000))
      << read_file(state_file());
  const nlohmann::json saved = stored();
  ASSERT_EQ(saved["students"].size(), 4u);
  EXPECT_EQ(saved["students"][1]["name"], "Ece <b>kalın</b>") << "a name stays text";
  // The page shows the new class, with the name as text and not as markup.
  const ScriptResult shown =
      js("return [el('className').value, state.students.length,"
         " document.querySelectorAll('#students b').length];");
  ASSERT_TRUE(shown.ok) << shown.error;
  EXPECT_EQ(shown.value, nlohmann::json::parse(R"(["5-B", 4, 0])"));
}

TEST_F(OpenFileTest, RefusedFilesLeaveTheClassAsItWas) {
  struct Case {
    const char* label;
    std::string name;                              // file name under the scratch folder
    std::function<void(const std::string&)> make;  // makes the file, or nothing
    std::string message;                           // the expected text; a path is checked apart
    // Without a message: the host's box, its title line and a part of its reason.
    std::string box = "Sınıf dosyası açılamadı";
    std::string why = "(os error";
  };
  const std::string big_name = "buyuk.sinif";
  const Case cases[] = {
      {"not a class file", "notlar.sinif",
       [](const std::string& p) { write_file(p, R"({"students": "yok"})"); }, kRejected},
      {"not JSON", "resim.sinif",
       [](const std::string& p) { write_file(p, std::string("\x89PNG\r\n\x1a\n\0\0", 10)); },
       kRejected},
      // One byte over the limit, with a valid class at its start: refused before reading.
      {"larger than the limit", big_name,
       [](const std::string& p) {
         write_file(p, kClassFile);
         std::filesystem::resize_file(p, ClassFileOpener::kMaxClassFileBytes + 1);
       },
       kRejected},
      {"missing", "yok <b>klasör</b>.sinif", nullptr, ""},
      {"a folder", "klasor.sinif",
       [](const std::string& p) { std::filesystem::create_directory(p); }, ""},
      // A class list goes to the page's list preview; one that cannot be read gets the host's
      // box naming it, one too large for a spreadsheet or one the sheet reader refuses the
      // page's own words.
      {"a missing class list", "yok.xlsx", nullptr, "", "Liste dosyası açılamadı"},
      {"a folder as a class list", "klasor.ODS",
       [](const std::string& p) { std::filesystem::create_directory(p); }, "",
       "Liste dosyası açılamadı"},
      {"a class list larger than a spreadsheet may be", "buyuk.xls",
       [](const std::string& p) {
         write_file(p, "x");
         std::filesystem::resize_file(p, kMaxSheetFileBytes + 1);
       },
       "Bu dosya okunamadı. Dosya 20 MB'tan büyük."},
      {"a picture named as a class list", "resim.xlsx",
       [](const std::string& p) { write_file(p, std::string("\x89PNG\r\n\x1a\n\0\0", 10)); },
       "Bu dosya okunamadı."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = files_->path() + "/" + c.name;
    if (c.make) c.make(path);
    open_with(path);
    const std::string message = take_message();
    if (c.message.empty()) {
      // The host's own box: it names the file, shown literally, and says why.
      EXPECT_NE(message.find(c.box), std::string::npos) << message;
      EXPECT_NE(message.find(path), std::string::npos) << message;
      EXPECT_NE(message.find(c.why), std::string::npos) << message;
    } else {
      EXPECT_EQ(message, c.message);
    }
    // The page keeps the old class, and nothing new reaches the state file.
    spin(300);
    const ScriptResult shown = js("return [state.className, state.students.length];");
    ASSERT_TRUE(shown.ok) << shown.error;
    EXPECT_EQ(shown.value, nlohmann::json::parse(R"(["Eski", 3])"));
    EXPECT_EQ(read_file(state_file()), kOldState);
    close_window();
  }
}

}  // namespace
}  // namespace mirvo::testing
