// ClassShelf: the classes other than the current one, one class file each in the folder
// "siniflar" of the application data directory, named by an id: siniflar/<id>.sinif.
//
// A teacher may copy class files into the folder, or out of it; whatever is there and reads
// as a class is listed. No path is ever made from anything but a checked id.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "storage/data_dir.h"

namespace mirvo {

// The largest class file the host reads: one opened with the program, or one in a school
// folder.
inline constexpr size_t kMaxClassFileBytes = size_t{64} * 1024 * 1024;

// What the shelf's list tells of one class.
struct ShelvedClass {
  std::string id;
  std::string class_name;
  int count = 0;  // the students the page's import would take in
  bool operator==(const ShelvedClass&) const = default;
};

// True when `id` can name a class on the shelf: 1 to 64 of A-Z, a-z, 0-9, "_" and "-".
bool is_shelf_id(std::string_view id);

// The class name and student count of a class file's text as the page's import reads it, or
// nothing when the text is not a class (not JSON, or not an object with a `students` list).
// A class name that is missing or empty reads as "Sınıfım"; a number or true as its text.
// Students are the entries that are objects with a text `name`.
std::optional<ShelvedClass> read_shelved_class(std::string_view text);

class ClassShelf {
 public:
  // `data_dir` is the application data directory, nothing when none could be determined.
  explicit ClassShelf(std::optional<DataDir> data_dir) : data_dir_(std::move(data_dir)) {}

  // Every class on the shelf, in no particular order; a missing folder is an empty shelf.
  // A file that is not a class, or whose name is not an id followed by ".sinif", is left
  // alone and not listed.
  Result<std::vector<ShelvedClass>> list() const;
  // The class file's text; it must be valid UTF-8.
  Result<std::string> read(std::string_view id) const;
  // Writes the class file as the state file is written: a temporary file, then a rename.
  // Makes the folder when it is missing. Safe from several threads at once, as remove is.
  Result<Nothing> write(std::string_view id, std::string_view contents) const;
  // Takes the class off the shelf; one that is not there is no failure.
  Result<Nothing> remove(std::string_view id) const;
  // The shelf's folder, whether or not it is there yet.
  Result<std::string> folder() const;

 private:
  // The path of one class file in the folder; fails for an id that is not one.
  Result<std::string> path_of(std::string_view id) const;

  std::optional<DataDir> data_dir_;
  // Shared by every copy: writes and removals run on worker threads, and two writes of one id
  // at once would share its temporary file. One change at a time keeps each whole.
  std::shared_ptr<std::mutex> changing_ = std::make_shared<std::mutex>();
};

}  // namespace mirvo
