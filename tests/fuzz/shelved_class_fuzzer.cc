// Class files with arbitrary bytes, read by the shelf's summary (which never builds the
// document) and by a full parse of the document. Wherever the full parse succeeds the two
// agree: both refuse the text, or both take it with the same student count and, for a class
// name that is text or missing, the same name. Where the full parse fails, the summary
// refuses too.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "storage/class_shelf.h"

namespace {

using nlohmann::json;

constexpr std::string_view kDefaultName = "Sınıfım";

// Students as the page's import takes them in: objects whose `name` is text.
int student_count(const json& students) {
  int count = 0;
  for (const json& entry : students) {
    if (entry.is_object() && entry.contains("name") && entry["name"].is_string()) ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<mirvo::ShelvedClass> summary = mirvo::read_shelved_class(text);
  const json document = json::parse(text, nullptr, false);
  if (document.is_discarded()) {
    MIRVO_FUZZ_CHECK(!summary, "text that does not parse is no class");
    return 0;
  }
  const bool is_class =
      document.is_object() && document.contains("students") && document["students"].is_array();
  MIRVO_FUZZ_CHECK(summary.has_value() == is_class, "the summary takes exactly the classes");
  if (!is_class) return 0;
  MIRVO_FUZZ_CHECK(summary->count == student_count(document["students"]),
                   "the summary counts the students the import takes in");
  MIRVO_FUZZ_CHECK(!summary->class_name.empty(), "a class always has a name");
  const json name = document.value("className", json());
  if (name.is_string() || name.is_null()) {
    const std::string expected = name.is_string() && !name.get_ref<const std::string&>().empty()
                                     ? name.get<std::string>()
                                     : std::string(kDefaultName);
    MIRVO_FUZZ_CHECK(summary->class_name == expected, "the summary's name is the file's");
  }
  return 0;
}
