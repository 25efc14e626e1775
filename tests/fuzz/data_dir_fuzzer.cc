// The data directory's path with arbitrary XDG_DATA_HOME and HOME values, and the shelf's
// class ids, with arbitrary bytes. The first byte says which of the two variables are set (its
// lowest bits); the rest is XDG_DATA_HOME, a zero byte, HOME, a zero byte, then a class id.
//
// What must hold: a data directory, when there is one, is an absolute path; an absolute
// XDG_DATA_HOME is taken exactly as given; the application directory is the base joined with
// the application id by one "/", after ".local/share" when the base is a home directory; and
// an id the shelf accepts can never leave the shelf's folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "storage/class_shelf.h"
#include "storage/data_dir.h"

namespace {

constexpr std::string_view kAppId = "org.mirvo.Fuzz";

// The next piece of `rest` up to a zero byte, which is taken off with it.
std::string next_piece(std::string_view& rest) {
  const size_t zero = rest.find('\0');
  std::string piece(rest.substr(0, zero));
  rest.remove_prefix(zero == std::string_view::npos ? rest.size() : zero + 1);
  return piece;
}

void set_or_unset(const char* name, bool set, const std::string& value) {
  if (set) {
    setenv(name, value.c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string xdg = next_piece(rest);
  const std::string home = next_piece(rest);
  const std::string id(rest);
  set_or_unset("XDG_DATA_HOME", (data[0] & 1) != 0, xdg);
  set_or_unset("HOME", (data[0] & 2) != 0, home);

  const std::optional<std::string> base = mirvo::data_base_dir();
  const std::optional<std::string> app = mirvo::app_data_dir(kAppId);
  MIRVO_FUZZ_CHECK(base.has_value() == app.has_value(), "the base and the application agree");
  if (base) {
    MIRVO_FUZZ_CHECK(base->starts_with('/'), "the data directory is an absolute path");
    if ((data[0] & 1) != 0 && xdg.starts_with('/')) {
      MIRVO_FUZZ_CHECK(*base == xdg, "an absolute XDG_DATA_HOME is taken as given");
    }
    MIRVO_FUZZ_CHECK(app->starts_with(*base), "the application directory is in the base");
    std::string_view added(*app);
    added.remove_prefix(base->size());
    if (!base->ends_with('/')) {
      MIRVO_FUZZ_CHECK(added.starts_with('/'), "one separator after the base");
      added.remove_prefix(1);
    }
    MIRVO_FUZZ_CHECK(added == kAppId, "the application id is the last part");
    if ((data[0] & 1) == 0 || !xdg.starts_with('/')) {
      // The base came from a home directory: what follows it is Mirvo's own.
      MIRVO_FUZZ_CHECK(base->ends_with("/.local/share"), "the base ends in .local/share");
    }
  }
  if (mirvo::is_shelf_id(id)) {
    MIRVO_FUZZ_CHECK(!id.empty() && id.size() <= 64, "an id is 1 to 64 characters");
    MIRVO_FUZZ_CHECK(id.find_first_of("/.\\") == std::string::npos,
                     "an id names a file inside the shelf's folder");
  }
  return 0;
}
