#include "storage/class_shelf.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <memory>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "storage/data_dir.h"
#include "storage/file_io.h"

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
    // A whole number is written without a fraction, as the script writes it; one too large
    // for a long long (which the cast could not hold) keeps the number's own text.
    const double value = name.get<double>();
    if (std::trunc(value) == value && std::fabs(value) < 0x1p63) {
      return std::to_string(static_cast<long long>(value));
    }
    return name.dump();
  }
  // An object or a list converts to some text in the page; such a file is rare enough that
  // the default name says as much as that text would.
  return std::string(kDefaultClassName);
}

// Reads only what the list tells of a class, without building the document: a shelf of many
// classes holds tens of megabytes of photos, and none of them is kept. Members that occur
// twice count as the page's JSON.parse counts them: the last one wins.
class ShelfSummary : public nlohmann::json_sax<json> {
 public:
  bool is_class() const { return top_is_object_ && students_is_list_; }
  int count() const { return count_; }
  // The top-level className as the page's import names the class; kept as text, since a
  // document held here could fail to free itself.
  std::string class_name = std::string(kDefaultClassName);

  bool null() override { return value(json()); }
  bool boolean(bool v) override { return value(json(v)); }
  bool number_integer(number_integer_t v) override { return value(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return value(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return value(json(v)); }
  bool string(string_t& v) override {
    if (in_student() && key_ == "name") student_named_ = true;
    return value(depth_ == 1 && key_ == "className" ? json(std::move(v)) : json());
  }
  bool binary(binary_t&) override { return value(json()); }
  bool key(string_t& k) override {
    // A later "name" of the same student that is not text undoes an earlier one.
    if (in_student() && k == "name") student_named_ = false;
    key_ = k;
    return true;
  }
  bool start_object(std::size_t) override { return open(false); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Directly inside one entry of the students list that is an object.
  bool in_student() const { return depth_ == 3 && in_students_ && !lists_.back(); }

  // A scalar value at the current place.
  bool value(const json& v) {
    if (depth_ == 0) return true;  // the top level is not an object
    if (depth_ == 1) top_member(v, false);
    return true;
  }
  void top_member(const json& v, bool opens_list) {
    if (key_ == "className") class_name = class_name_of(v);
    if (key_ == "students") {
      students_is_list_ = opens_list;
      count_ = 0;
    }
  }
  bool open(bool list) {
    if (depth_ == 0) top_is_object_ = !list;
    if (depth_ == 1) {
      top_member(json(), list);
      in_students_ = list && key_ == "students";
    }
    if (depth_ == 2) student_named_ = false;
    lists_.push_back(list);
    ++depth_;
    return true;
  }
  bool close() {
    const bool was_object = !lists_.back();
    lists_.pop_back();
    --depth_;
    if (depth_ == 2 && in_students_ && was_object && student_named_) ++count_;
    if (depth_ == 2) student_named_ = false;
    if (depth_ == 1) in_students_ = false;
    return true;
  }

  int depth_ = 0;
  std::vector<bool> lists_;  // for each open container: is it a list?
  std::string key_;
  bool top_is_object_ = false;
  bool students_is_list_ = false;
  bool in_students_ = false;
  bool student_named_ = false;
  int count_ = 0;
};

}  // namespace

bool is_shelf_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdLength) return false;
  for (const char c : id) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::optional<ShelvedClass> read_shelved_class(std::string_view text) {
  ShelfSummary summary;
  if (!json::sax_parse(text, &summary) || !summary.is_class()) return std::nullopt;
  return ShelvedClass{"", summary.class_name, summary.count()};
}

Result<std::string> ClassShelf::folder() const { return data_path(data_dir_, kFolderName); }

Result<std::string> ClassShelf::path_of(std::string_view id) const {
  if (!is_shelf_id(id)) {
    return Error{"class shelf",
                 "invalid class id: use 1 to 64 letters A-Z, digits, \"_\" or \"-\""};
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
  if (!dir.ok()) return dir.error();
  std::vector<ShelvedClass> found;
  const std::unique_ptr<DIR, DirCloser> stream(opendir(dir.value().c_str()));
  if (!stream) {
    if (errno == ENOENT) return Listed::success(std::move(found));
    return os_error(dir.value(), errno);
  }
  while (const dirent* entry = readdir(stream.get())) {
    const std::string_view name = entry->d_name;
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
  return Listed::success(std::move(found));
}

Result<std::string> ClassShelf::read(std::string_view id) const {
  Result<std::string> path = path_of(id);
  if (!path.ok()) return path;
  Result<std::string> text = read_whole_file(path.value());
  if (text.ok() && !is_valid_utf8(text.value())) {
    return Error{path.value(), "stream did not contain valid UTF-8"};
  }
  return text;
}

Result<Nothing> ClassShelf::write(std::string_view id, std::string_view contents) const {
  Result<std::string> path = path_of(id);
  if (!path.ok()) return path.error();
  Result<std::string> dir = folder();
  const std::lock_guard<std::mutex> one_at_a_time(*changing_);
  if (Result<Nothing> made = create_directories(dir.value()); !made.ok()) return made;
  return replace_file(path.value(), contents);
}

Result<Nothing> ClassShelf::remove(std::string_view id) const {
  Result<std::string> path = path_of(id);
  if (!path.ok()) return path.error();
  const std::lock_guard<std::mutex> one_at_a_time(*changing_);
  if (unlink(path.value().c_str()) != 0 && errno != ENOENT) {
    return os_error(path.value(), errno);
  }
  return Result<Nothing>::success({});
}

}  // namespace mirvo
