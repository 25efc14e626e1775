// The class shelf: ids, what reads as a class, the folder on disk, and its four commands
// through the real command table.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "bridge/command_bridge.h"
#include "bridge/host_commands.h"
#include "data_folder.h"
#include "scratch.h"
#include "storage/class_shelf.h"

namespace mirvo {
namespace {

using nlohmann::json;
using test_support::exists;
using test_support::read_bytes;
using test_support::TempDir;

// An id becomes a file name in the class folder, so the table pairs each accepted shape with near
// misses: 64 characters pass and 65 fail, and a dot or a slash is refused wherever it stands,
// which rules out "..", "a/b" and an id that already carries the ".sinif" ending.
TEST(ShelfIdTest, OnlyPlainNamesOfAtMost64Characters) {
  struct Case {
    std::string id;
    bool ok;
  };
  // The case with a zero byte needs its explicit length of 3: built from the literal alone, the
  // string would end at the zero byte and be the valid id "a".
  const std::vector<Case> cases = {
      {"a", true},
      {"Sinif_5-B", true},
      {"lkj2h3-09_AZ", true},
      {std::string(64, 'x'), true},
      {std::string(65, 'x'), false},
      {"", false},
      {"..", false},
      {"../state", false},
      {"a/b", false},
      {"a.sinif", false},
      {"a b", false},
      {"sınıf", false},
      {std::string("a\0b", 3), false},
      {"-", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_shelf_id(c.id), c.ok) << c.id;
}

TEST(ReadShelvedClassTest, AsThePagesImportReadsIt) {
  struct Case {
    std::string text;
    // An empty optional means that the text must be refused, which is different from a class with
    // a count of 0.
    std::optional<std::pair<std::string, int>> read;  // class name and count, or no class
  };
  // A text is a class only when it is an object whose last "students" is a list. A className that
  // is missing, empty, null, 0, false or an object gives the default name, while other numbers and
  // true become text as JavaScript prints them, so -2.0 gives "-2". In the case named "x", six
  // entries give a count of 1, because only {"name":""} is an object with a text name.
  const std::vector<Case> cases = {
      {R"({"className":"5-B","students":[{"name":"Ali"},{"name":"Ayşe","photo":""}]})",
       {{"5-B", 2}}},
      {R"({"students":[]})", {{"Sınıfım", 0}}},
      {R"({"className":"","students":[]})", {{"Sınıfım", 0}}},
      {R"({"className":null,"students":[]})", {{"Sınıfım", 0}}},
      {R"({"className":0,"students":[]})", {{"Sınıfım", 0}}},
      {R"({"className":false,"students":[]})", {{"Sınıfım", 0}}},
      {R"({"className":5,"students":[]})", {{"5", 0}}},
      {R"({"className":true,"students":[]})", {{"true", 0}}},
      {R"({"className":-2.0,"students":[]})", {{"-2", 0}}},
      {R"({"className":2.5,"students":[]})", {{"2.5", 0}}},
      // Far past what a whole number's cast could hold.
      {R"({"className":1e300,"students":[]})", {{"1e+300", 0}}},
      {R"({"className":-1e300,"students":[]})", {{"-1e+300", 0}}},
      // Only objects with a text name are students; an empty name is still one.
      {R"({"className":"x","students":[{"name":""},{"name":7},null,3,{"id":"a"},[]]})", {{"x", 1}}},
      // What the page's JSON.parse keeps of a member given twice: the last one.
      {R"({"className":"a","className":"b","students":[{"name":"x","name":5},{"name":1,"name":"y"}]})",
       {{"b", 1}}},
      {R"({"students":[{"name":"x"}],"students":[]})", {{"Sınıfım", 0}}},
      {R"({"students":[],"students":3})", std::nullopt},
      // Only a text name directly in an entry counts, not one deeper down or in a list.
      {R"({"students":[{"name":"a"},["name","b"],{"x":{"name":"c"}},[{"name":"d"}]]})",
       {{"Sınıfım", 1}}},
      {R"({"className":{"className":"inner"},"students":[]})", {{"Sınıfım", 0}}},
      {R"([{"name":"Ali"}])", std::nullopt},
      {R"({"className":"x"})", std::nullopt},
      {R"({"className":"x","students":{"name":"Ali"}})", std::nullopt},
      {"null", std::nullopt},
      {"", std::nullopt},
      {"{\"students\":[", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<ShelvedClass> read = read_shelved_class(c.text);
    // Both sides must agree on whether there is a class. Past this line a value in `read` means
    // one in `c.read` too, so the comparisons below may dereference both.
    ASSERT_EQ(read.has_value(), c.read.has_value());
    if (!read) continue;
    EXPECT_EQ(read->class_name, c.read->first);
    EXPECT_EQ(read->count, c.read->second);
  }
}

class ClassShelfTest : public ::testing::Test {
 protected:
  // TempDir leaves its path empty when it cannot make the directory, and data_dir() would then
  // point directly below the root of the file system. A fatal failure here keeps the test body
  // from running.
  void SetUp() override { ASSERT_FALSE(temp_.path().empty()); }

  std::string data_dir() const { return temp_.path() + "/org.mirvo.Test"; }
  std::string folder() const { return data_dir() + "/siniflar"; }
  // Writes straight to disk, past the shelf, so that a test can plant names and contents which
  // ClassShelf::write would not produce. `name` includes its ending. The stream is a temporary, so
  // the file is closed and complete when the statement ends.
  void put(const std::string& name, const std::string& text) const {
    g_mkdir_with_parents(folder().c_str(), 0700);
    std::ofstream(folder() + "/" + name, std::ios::binary) << text;
  }

  // Must stay declared before shelf_, whose initializer reads this path through data_dir().
  // Members are destroyed in reverse order, so the shelf also goes before the directory is
  // removed.
  TempDir temp_{"mirvo-shelf-test"};
  ClassShelf shelf_{test_support::data_folder(data_dir())};
};

TEST_F(ClassShelfTest, AMissingFolderIsAnEmptyShelf) {
  Result<std::vector<ShelvedClass>> listed = shelf_.list();
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_TRUE(listed.value().empty());
  EXPECT_FALSE(exists(folder())) << "listing must not make the folder";
}

TEST_F(ClassShelfTest, WriteReadListRemove) {
  // Indentation, line breaks and non-ASCII letters are in the text on purpose: the byte
  // comparisons below would fail if the shelf parsed the JSON and wrote it out in another form.
  const std::string text =
      "{\n  \"app\": \"Mirvo\",\n  \"className\": \"3-A\",\n  \"students\": "
      "[\n    {\n      \"id\": \"s1\",\n      \"name\": \"Çağrı\"\n    }\n  ]\n}";
  ASSERT_TRUE(shelf_.write("c1", text).ok());
  EXPECT_EQ(read_bytes(folder() + "/c1.sinif"), text);
  EXPECT_FALSE(exists(folder() + "/c1.sinif.tmp"));

  Result<std::string> read = shelf_.read("c1");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value(), text);

  Result<std::vector<ShelvedClass>> listed = shelf_.list();
  ASSERT_TRUE(listed.ok()) << listed.error();
  // The id comes from the file name, the other two values from the content: c1.sinif with one
  // named student gives {"c1", "3-A", 1}.
  EXPECT_EQ(listed.value(), (std::vector<ShelvedClass>{{"c1", "3-A", 1}}));

  // Written again, the file is replaced whole.
  ASSERT_TRUE(shelf_.write("c1", R"({"students":[]})").ok());
  EXPECT_EQ(read_bytes(folder() + "/c1.sinif"), R"({"students":[]})");

  ASSERT_TRUE(shelf_.remove("c1").ok());
  EXPECT_FALSE(exists(folder() + "/c1.sinif"));
  // Taking off a class that is not there is no failure: an interrupted switch may have done so.
  EXPECT_TRUE(shelf_.remove("c1").ok());
}

TEST_F(ClassShelfTest, ListsOnlyClassFilesNamedByAnId) {
  put("good.sinif", R"({"className":"İyi","students":[{"name":"a"},{"name":"b"}]})");
  put("copied_in-2.sinif", R"({"className":"Kopya","students":[]})");
  put("not-json.sinif", "hello");
  put("a-list.sinif", "[]");
  put("no-students.sinif", R"({"className":"x"})");
  // From here on the content would read as a class and the name alone rules the file out: a space
  // in the id, another ending, an ending after ".sinif", and an empty id. The three files before
  // have valid ids but contents that are no class.
  put("with space.sinif", R"({"students":[]})");
  put("other.json", R"({"students":[]})");
  put("half.sinif.tmp", R"({"students":[]})");
  put(".sinif", R"({"students":[]})");
  // A directory can carry a perfectly good class file name, so the name alone must not put it on
  // the list.
  g_mkdir_with_parents((folder() + "/dir.sinif").c_str(), 0700);

  Result<std::vector<ShelvedClass>> listed = shelf_.list();
  ASSERT_TRUE(listed.ok()) << listed.error();
  std::vector<ShelvedClass> got = listed.value();
  // The test does not depend on the order in which list() returns the classes, so it sorts them by
  // id before comparing.
  std::sort(got.begin(), got.end(), [](auto& a, auto& b) { return a.id < b.id; });
  EXPECT_EQ(got, (std::vector<ShelvedClass>{{"copied_in-2", "Kopya", 0}, {"good", "İyi", 2}}));
  // What is not a class is left alone.
  EXPECT_EQ(read_bytes(folder() + "/not-json.sinif"), "hello");
}

TEST_F(ClassShelfTest, AnIdThatIsNotOneTouchesNoFile) {
  // The state file beside the folder is what a path made from "../sinif-durumu" would hit.
  const std::string state = temp_.path() + "/org.mirvo.Test/sinif-durumu";
  // This also creates the folder. Without it, a path going through "siniflar/.." would fail to
  // resolve, and the check for a stray file would pass even if the id had been accepted.
  put("keep.sinif", R"({"students":[]})");
  for (const std::string id : {"../sinif-durumu", "..", "", "a/b", "keep.sinif", "x y"}) {
    SCOPED_TRACE(id);
    Result<Nothing> written = shelf_.write(id, "{}");
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().text.find("invalid class id"), std::string::npos) << written.error();
    EXPECT_FALSE(shelf_.read(id).ok());
    EXPECT_FALSE(shelf_.remove(id).ok());
  }
  // With the class ending added, "../sinif-durumu" would lead out of the folder to exactly this
  // path.
  EXPECT_FALSE(exists(state + ".sinif"));
  EXPECT_TRUE(exists(folder() + "/keep.sinif"));
}

TEST_F(ClassShelfTest, ReadingAMissingOrBrokenClassFails) {
  Result<std::string> missing = shelf_.read("nothere");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text, os_error_text(ENOENT));
  // The byte 0xFD never occurs in valid UTF-8. The JSON around it is well formed, so the encoding
  // is the only reason for read() to fail.
  put("latin1.sinif", std::string("{\"className\":\"S") + "\xfd" + "n\",\"students\":[]}");
  Result<std::string> broken = shelf_.read("latin1");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().text, "stream did not contain valid UTF-8");
}

TEST_F(ClassShelfTest, UnprivilegedReadOnlyFolderFailsWithTheOsError) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions are not enforced for root";
  ASSERT_TRUE(shelf_.write("c1", R"({"students":[]})").ok());
  // Creating and deleting a file both need write permission on its directory, so 0555 stops the
  // new class and the removal of the existing one alike.
  ASSERT_EQ(chmod(folder().c_str(), 0555), 0);
  Result<Nothing> written = shelf_.write("c2", R"({"students":[]})");
  ASSERT_FALSE(written.ok());
  // Error 13 is EACCES on Linux. Only the end of the text is compared, which leaves the wording
  // before it open.
  EXPECT_TRUE(written.error().text.ends_with("(os error 13)")) << written.error();
  Result<Nothing> removed = shelf_.remove("c1");
  ASSERT_FALSE(removed.ok());
  EXPECT_TRUE(removed.error().text.ends_with("(os error 13)")) << removed.error();
  EXPECT_TRUE(exists(folder() + "/c1.sinif"));
  // Gives the permission back for the clean-up. If an assertion returns before this line,
  // remove_tree still restores access itself before it empties the directory.
  chmod(folder().c_str(), 0755);
}

// The four commands through the host's own command table.
class ShelfCommandsTest : public ClassShelfTest {
 protected:
  void SetUp() override {
    ClassShelfTest::SetUp();
    // The commands get a shelf of their own over the same data directory as the inherited shelf_,
    // so tests can check on disk, through folder(), what a command did.
    add_host_commands(bridge_, StateStore(test_support::data_folder(data_dir())),
                      ClassShelf(test_support::data_folder(data_dir())), {});
  }

  // The one answer to a call, waiting on the main loop for those that come from a worker.
  CommandAnswer call(std::string_view name, const json& args) {
    // A list instead of a single slot, so that the size check below notices a second answer as
    // well as a missing one.
    std::vector<CommandAnswer> got;
    bridge_.call(Channel::invoke, name, args, true,
                 [&got](CommandAnswer a) { got.push_back(std::move(a)); });
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    // A command that answers during the call itself has already filled `got`, and the loop is then
    // skipped.
    while (got.empty() && g_get_monotonic_time() < deadline)
      g_main_context_iteration(nullptr, TRUE);
    // This has to be EXPECT: the ASSERT macros return without a value, which a function returning
    // a CommandAnswer cannot do. The made-up error on the next line lets the caller fail in its
    // own check instead of reading an empty list.
    EXPECT_EQ(got.size(), 1u) << name;
    return got.empty() ? CommandAnswer(Error{"test", "<no answer>"}) : got.front();
  }

  CommandBridge bridge_;
};

TEST_F(ShelfCommandsTest, RoundTripThroughTheCommandTable) {
  CommandAnswer empty = call("list_classes", json::object());
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(empty.value(), json::array());

  const std::string text = R"({"className":"Öğle","students":[{"name":"Işıl"}]})";
  CommandAnswer written = call("write_class", {{"id", "b2"}, {"contents", text}});
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_TRUE(written.value().is_null());
  ASSERT_TRUE(call("write_class", {{"id", "a1"}, {"contents", R"({"students":[]})"}}).ok());

  CommandAnswer listed = call("list_classes", nullptr);
  ASSERT_TRUE(listed.ok()) << listed.error();
  // The order in the list counts here: b2 was written first, yet a1 is expected before it. The
  // contents of a1 have no className, hence the default name.
  EXPECT_EQ(listed.value(), json::parse(R"([{"id":"a1","className":"Sınıfım","count":0},
                                            {"id":"b2","className":"Öğle","count":1}])"));

  CommandAnswer read = call("read_class", {{"id", "b2"}});
  ASSERT_TRUE(read.ok()) << read.error();
  // The contents travel as one JSON string, not as a parsed object, so the page gets back the very
  // text it sent.
  EXPECT_EQ(read.value(), json(text));

  ASSERT_TRUE(call("remove_class", {{"id", "b2"}}).ok());
  CommandAnswer after = call("list_classes", json::object());
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(after.value().size(), 1u);
}

// Writes and removals run on worker threads, so calls that the page did not wait for can run
// side by side: each write still lands whole, and none fails on another's temporary file.
TEST_F(ShelfCommandsTest, WritesOfOneClassAtOnceEachLandWhole) {
  constexpr int kWrites = 40;
  std::vector<std::string> texts;
  for (int i = 0; i < kWrites; ++i) {
    // Each text has its own class name and length, so a file mixed from two writes matches none of
    // them. Text 39 is 40 bytes longer than text 0: 39 more letters and one more digit in the
    // name.
    texts.push_back(R"({"className":"K)" + std::to_string(i) + R"(","students":[{"name":")" +
                    std::string(20000 + i, 'a') + R"("}]})");
  }
  std::vector<CommandAnswer> got;
  for (const std::string& text : texts) {
    bridge_.call(Channel::invoke, "write_class", {{"id", "k"}, {"contents", text}}, true,
                 [&got](CommandAnswer a) { got.push_back(std::move(a)); });
  }
  const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  // The calls were all issued before the loop first runs here, so none of them waited for the
  // answer to another.
  while (got.size() < texts.size() && g_get_monotonic_time() < deadline)
    g_main_context_iteration(nullptr, TRUE);
  ASSERT_EQ(got.size(), texts.size());
  for (const CommandAnswer& a : got) EXPECT_TRUE(a.ok()) << a.error();
  // Which write lands last is left open, so any one of the texts is accepted as long as it is
  // complete.
  const std::string landed = read_bytes(folder() + "/k.sinif").value_or("<missing>");
  EXPECT_NE(std::find(texts.begin(), texts.end(), landed), texts.end())
      << "the class file is no one write's whole text (" << landed.size() << " bytes)";
  EXPECT_FALSE(exists(folder() + "/k.sinif.tmp"));
}

TEST_F(ShelfCommandsTest, RefusedArgumentsTouchNothing) {
  struct Case {
    std::string name;
    json args;
  };
  // The cases cover ids that would leave the folder, an id that is a number, missing members, and
  // an id with the file ending attached.
  const std::vector<Case> cases = {
      {"write_class", {{"id", "../../x"}, {"contents", "{}"}}},
      {"write_class", {{"id", 5}, {"contents", "{}"}}},
      {"write_class", {{"id", "ok"}}},
      {"read_class", {{"id", "/etc/passwd"}}},
      {"read_class", json::object()},
      {"remove_class", {{"id", "a.sinif"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args.dump());
    CommandAnswer answer = call(c.name, c.args);
    EXPECT_FALSE(answer.ok());
  }
  // No call before this one made the folder, so its presence would show that a refused write had
  // reached the disk before its arguments were checked.
  EXPECT_FALSE(exists(folder()));
}

}  // namespace
}  // namespace mirvo
