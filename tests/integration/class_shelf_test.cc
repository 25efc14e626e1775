// The class shelf through the real window's bridge: what the page is answered, and what lands
// in siniflar/ on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "harness.h"

namespace mirvo::testing {
namespace {

class ClassShelfTest : public HostTest {
 protected:
  std::string shelf_dir() const { return app_dir() + "/siniflar"; }

  // {ok, value} or {ok: false, error} of one command.
  nlohmann::json invoke(const std::string& command, const nlohmann::json& args) {
    return eval_json(
        "try { return {ok: true, value: await __HOST__.invoke(args.command, args.args)}; }"
        " catch (e) { return {ok: false, error: String(e)}; }",
        {{"command", command}, {"args", args}});
  }
};

TEST_F(ClassShelfTest, KeepsClassesAsFilesOnDisk) {
  nlohmann::json listed = invoke("list_classes", nlohmann::json::object());
  ASSERT_EQ(listed["ok"], true) << listed.dump();
  EXPECT_EQ(listed["value"], nlohmann::json::array());

  // The text the export writes, Turkish letters and a photo included, goes to disk as it is.
  const std::string text = eval_json(
      "return JSON.stringify({app: 'Mirvo', version: 1, className: '4-Ç', students: "
      "[{id: 's1', name: 'Gülşen', photo: 'data:image/png;base64,iVBORw0KGgo=', balloon: "
      "'balon3.webp'}]}, null, 2);");
  nlohmann::json written = invoke("write_class", {{"id", "k4"}, {"contents", text}});
  ASSERT_EQ(written["ok"], true) << written.dump();
  EXPECT_EQ(read_file(shelf_dir() + "/k4.sinif"), text);

  // A file a teacher copied into the folder is listed too; one that is not a class is not.
  write_file(shelf_dir() + "/kopya.sinif", R"({"className":"Kopya","students":[{"name":"A"}]})");
  write_file(shelf_dir() + "/bozuk.sinif", "not a class");
  listed = invoke("list_classes", nlohmann::json::object());
  ASSERT_EQ(listed["ok"], true) << listed.dump();
  EXPECT_EQ(listed["value"], nlohmann::json::parse(R"([{"id":"k4","className":"4-Ç","count":1},
                                                      {"id":"kopya","className":"Kopya","count":1}])"));

  nlohmann::json read = invoke("read_class", {{"id", "k4"}});
  ASSERT_EQ(read["ok"], true) << read.dump();
  EXPECT_EQ(read["value"], text);

  ASSERT_EQ(invoke("remove_class", {{"id", "k4"}})["ok"], true);
  EXPECT_FALSE(file_exists(shelf_dir() + "/k4.sinif"));
  EXPECT_TRUE(file_exists(shelf_dir() + "/bozuk.sinif"));
}

TEST_F(ClassShelfTest, RefusesIdsThatAreNotPlainNames) {
  for (const char* id : {"../sinif-durumu", "a/b", "", "x.sinif", "ç"}) {
    SCOPED_TRACE(id);
    const nlohmann::json written = invoke("write_class", {{"id", id}, {"contents", "{}"}});
    EXPECT_EQ(written["ok"], false);
    EXPECT_NE(written["error"].get<std::string>().find("invalid class id"), std::string::npos)
        << written.dump();
    EXPECT_EQ(invoke("read_class", {{"id", id}})["ok"], false);
  }
  EXPECT_FALSE(file_exists(shelf_dir()));
  EXPECT_FALSE(file_exists(app_dir() + "/sinif-durumu.sinif"));
}

TEST_F(ClassShelfTest, AnUnreadableClassFailsWithTheOsError) {
  const nlohmann::json read = invoke("read_class", {{"id", "yok"}});
  EXPECT_EQ(read["ok"], false);
  EXPECT_EQ(read["error"], "No such file or directory (os error 2)") << read.dump();
}

}  // namespace
}  // namespace mirvo::testing
