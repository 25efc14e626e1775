// Result: an Error passes up through results of other types unchanged, and reading the wrong
// side of a result is the caller's fault.
#include "base/result.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace mirvo {
namespace {

// Three callers of different result types, each passing a failure up as it is.
Result<std::string> read_text(bool fails) {
  if (fails) return Error{"/data/sinif-durumu.json", "Permission denied (os error 13)"};
  return Result<std::string>::success("{}");
}
Result<std::optional<int>> count_students(bool fails) {
  Result<std::string> text = read_text(fails);
  if (!text.ok()) return text.error();
  return Result<std::optional<int>>::success(static_cast<int>(text.value().size()));
}
Result<Nothing> check(bool fails) {
  if (Result<std::optional<int>> counted = count_students(fails); !counted.ok()) {
    return counted.error();
  }
  return Result<Nothing>::success({});
}

TEST(ResultTest, AFailurePassesUpUnchanged) {
  const Result<Nothing> failed = check(true);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().subject, "/data/sinif-durumu.json");
  EXPECT_EQ(failed.error().text, "Permission denied (os error 13)");
  EXPECT_TRUE(check(false).ok());
  EXPECT_EQ(count_students(false).value(), 2);
}

TEST(ResultTest, ReadingTheWrongSideThrows) {
  const Result<std::string> failed = read_text(true);
  try {
    (void)failed.value();
    ADD_FAILURE() << "value() of a failure returned";
  } catch (const BadResultAccess& e) {
    EXPECT_STREQ(e.what(),
                 "value() of a failed result: /data/sinif-durumu.json: Permission denied (os "
                 "error 13)");
  }
  EXPECT_THROW((void)read_text(false).error(), BadResultAccess);
}

}  // namespace
}  // namespace mirvo
