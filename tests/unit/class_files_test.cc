// The shared class-file fixtures (tests/fixtures/class-files) through the host's reader of a
// shelved class; the page tests run the same folder through the page's reader and the fake
// host (tests/page/class-files.test.js).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "storage/class_shelf.h"

namespace mirvo {
namespace {

using nlohmann::json;

std::string fixture_text(const std::string& name) {
  std::ifstream in(std::string(MIRVO_CLASS_FILE_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot open fixture " << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ClassFileFixturesTest, TheShelfListsEveryFileAsExpected) {
  const json expected = json::parse(fixture_text("expected.json"));
  const json& files = expected.at("files");
  ASSERT_GT(files.size(), 10U);
  for (const json& entry : files) {
    const std::string name = entry.at("file").get<std::string>();
    // Where the host lists a file otherwise than the page reads it, the entry says so.
    const json& want =
        entry.contains("host") ? entry.at("host").at("onShelf") : entry.at("onShelf");
    const std::optional<ShelvedClass> read = read_shelved_class(fixture_text(name));
    ASSERT_EQ(read.has_value(), !want.is_null()) << name << ": " << entry.at("what");
    if (!read) continue;
    EXPECT_EQ(read->class_name, want.at("className").get<std::string>()) << name;
    EXPECT_EQ(read->count, want.at("count").get<int>()) << name;
  }
}

}  // namespace
}  // namespace mirvo
