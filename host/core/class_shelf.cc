/*
 * Stores classes as JSON text, one file per class, in a folder under the application's data
 * directory. The id is the file name without its suffix, and reading, writing and removing turn it
 * into a path through the same check, so listing skips names that check would refuse. Listing
 * opens every file to work out its name and student count, whereas reading and writing pass the
 * text through without parsing it. No state is held between calls: the folder is worked out anew
 * each time, and only a write creates it.
 */
#include "class_shelf.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <nlohmann/json.hpp>

#include "data_dir.h"
#include "error.h"
#include "file_io.h"

namespace mirvo {
namespace {

using nlohmann::json;

constexpr std::string_view kFolderName = "siniflar";
constexpr std::string_view kSuffix = ".sinif";
constexpr std::string_view kDefaultClassName = "Sınıfım";
constexpr size_t kMaxIdLength = 64;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// The class name as the page's import makes it: its script's text conversion of the member,
// with "Sınıfım" for what the script counts as false (missing, null, false, 0, "").
std::string class_name_of(const json& name) {
  if (name.is_string()) {
    const auto& text = name.get_ref<const std::string&>();
    return text.empty() ? std::string(kDefaultClassName) : text;
  }
  if (name.is_boolean()) return name.get<bool>() ? "true" : std::string(kDefaultClassName);
  if (name.is_number()) {
    if (name == 0) return std::string(kDefaultClassName);
    if (name.is_number_integer() || name.is_number_unsigned()) return name.dump();
    // A whole number stored as a double loses its fraction, as in a script: 5.0 gives "5", where
    // dump() would give "5.0". 5.5 goes on to dump().
    const double value = name.get<double>();
    if (value == static_cast<double>(static_cast<long long>(value))) {
      return std::to_string(static_cast<long long>(value));
    }
    return name.dump();
  }
  // An object or a list converts to some text in the page; such a file is rare enough that
  // the default name says as much as that text would.
  return std::string(kDefaultClassName);
}

}  // namespace

// Neither '/' nor '.' is allowed, so an id cannot name a file outside the folder. The test is by
// byte, so a letter such as "ı" is refused too.
bool is_shelf_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdLength) return false;
  for (const char c : id) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

// With exceptions off, a parse error gives a discarded value, which fails the object test like any
// other non-object. The id is not in the result: the caller sets it.
std::optional<ShelvedClass> read_shelved_class(std::string_view text) {
  const json file = json::parse(text, nullptr, false);
  if (!file.is_object()) return std::nullopt;
  const auto students = file.find("students");
  if (students == file.end() || !students->is_array()) return std::nullopt;
  ShelvedClass found;
  const auto name = file.find("className");
  found.class_name = class_name_of(name == file.end() ? json() : *name);
  // Only objects with a string "name" count: [{"name": "A"}, {"name": 3}, "B"] gives 1. An empty
  // name still counts.
  for (const json& entry : *students) {
    if (!entry.is_object()) continue;
    const auto student_name = entry.find("name");
    if (student_name != entry.end() && student_name->is_string()) ++found.count;
  }
  return found;
}

Result<std::string> ClassShelf::folder() const {
  std::optional<std::string> dir = app_data_dir(app_id_);
  if (!dir) return Result<std::string>::failure({"application data directory", "unknown path"});
  *dir += '/';
  *dir += kFolderName;
  return Result<std::string>::success(std::move(*dir));
}

Result<std::string> ClassShelf::path_of(std::string_view id) const {
  if (!is_shelf_id(id)) {
    return Result<std::string>::failure(
        {"class shelf", "invalid class id: use 1 to 64 letters A-Z, digits, \"_\" or \"-\""});
  }
  Result<std::string> dir = folder();
  if (!dir.ok()) return dir;
  std::string path = std::move(dir.value());
  path += '/';
  path += id;
  path += kSuffix;
  return Result<std::string>::success(std::move(path));
}

Result<std::vector<ShelvedClass>> ClassShelf::list() const {
  using Listed = Result<std::vector<ShelvedClass>>;
  Result<std::string> dir = folder();
  if (!dir.ok()) return Listed::failure(dir.error());
  std::vector<ShelvedClass> found;
  const std::unique_ptr<DIR, DirCloser> stream(opendir(dir.value().c_str()));
  if (!stream) {
    // The folder is missing until the first write, so that means an empty shelf, not a failure.
    if (errno == ENOENT) return Listed::success(std::move(found));
    return Listed::failure(os_error(dir.value(), errno));
  }
  while (const dirent* entry = readdir(stream.get())) {
    const std::string_view name = entry->d_name;
    // A file called just ".sinif" would leave an empty id, hence "<=". "a1.sinif" has 8
    // characters, less 6 for the suffix, which leaves "a1".
    if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) continue;
    const std::string_view id = name.substr(0, name.size() - kSuffix.size());
    if (!is_shelf_id(id)) continue;
    // A file that cannot be read now is left for the teacher to see to; the others still
    // show.
    Result<std::string> text = read_whole_file(dir.value() + "/" + std::string(name));
    if (!text.ok()) continue;
    std::optional<ShelvedClass> shelved = read_shelved_class(text.value());
    if (!shelved) continue;
    shelved->id = id;
    found.push_back(std::move(*shelved));
  }
  // The order is whatever readdir gave; a caller that needs a fixed one must sort.
  return Listed::success(std::move(found));
}

Result<std::string> ClassShelf::read(std::string_view id) const {
  Result<std::string> path = path_of(id);
  if (!path.ok()) return path;
  Result<std::string> text = read_whole_file(path.value());
  if (text.ok() && !is_valid_utf8(text.value())) {
    return Result<std::string>::failure({path.value(), "stream did not contain valid UTF-8"});
  }
  return text;
}

Result<Nothing> ClassShelf::write(std::string_view id, std::string_view contents) const {
  Result<std::string> path = path_of(id);
  if (!path.ok()) return Result<Nothing>::failure(path.error());
  // The id has been checked by now, so a refused one never creates the folder.
  Result<std::string> dir = folder();
  if (Result<Nothing> made = create_directories(dir.value()); !made.ok()) return made;
  return replace_file(path.value(), contents);
}

Result<Nothing> ClassShelf::remove(std::string_view id) const {
  Result<std::string> path = path_of(id);
  if (!path.ok()) return Result<Nothing>::failure(path.error());
  // A file already gone counts as removed, so removing a class twice succeeds both times.
  if (unlink(path.value().c_str()) != 0 && errno != ENOENT) {
    return Result<Nothing>::failure(os_error(path.value(), errno));
  }
  return Result<Nothing>::success({});
}

}  // namespace mirvo
