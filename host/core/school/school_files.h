// SchoolFiles: the class files and class lists in the school folders and on removable drives,
// listed for the page under opaque ids and read on request. These files are not trusted:
// only regular files, never through a symbolic link, at most kMaxSchoolFiles of them, each
// within the size the host reads of its kind; a file that cannot be read is left out with a
// note and never keeps the others from the list. Nothing is ever written there.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "lists/sheet_file.h"
#include "school/school_folders.h"

namespace mirvo {

// The most files the host lists from all the folders together.
inline constexpr size_t kMaxSchoolFiles = 500;

// What a file is, by the end of its name (in any case): a class file (.sinif), a spreadsheet
// list (.xls, .xlsx, .ods) or a text list (.csv).
enum class SchoolFileKind { class_file, sheet, text_list };
std::optional<SchoolFileKind> school_file_kind(std::string_view name);

// The largest file of `kind` that is listed: a class file's limit (kMaxClassFileBytes) or a
// list's (kMaxSheetFileBytes).
size_t max_school_file_bytes(SchoolFileKind kind);

// One file as the page is told of it.
struct SchoolFile {
  // Opaque, and an id as is_shelf_id checks one. It names this file as it was when listed:
  // a file that is changed or replaced is listed under a new id.
  std::string id;
  std::string name;  // the file's name, for display (valid UTF-8)
  SchoolPlace place = SchoolPlace::school;
  SchoolFileKind kind = SchoolFileKind::class_file;
};

// A file that was left out of the list, and why.
struct SkippedFile {
  std::string path;
  std::string reason;
  bool operator==(const SkippedFile&) const = default;
};

struct SchoolListing {
  std::vector<SchoolFile> files;  // the folders in their order, each folder's files by name
  std::vector<SkippedFile> skipped;
};

// A note for the log of what `skipped` left out: one line per reason, naming at most
// `max_names` files of each. Empty when nothing was left out.
std::string describe_skipped(const std::vector<SkippedFile>& skipped, size_t max_names = 10);

// A file's bytes, read whole from one descriptor.
struct SchoolFileRead {
  std::string name;
  SchoolFileKind kind = SchoolFileKind::class_file;
  std::string bytes;
};

// The school folders, the drives' folders, and the ids of the last list. Copies share all of
// it, and every member may be called from any thread.
class SchoolFiles {
 public:
  // No folders at all: lists nothing.
  SchoolFiles();
  // `school_folders` are searched as place "school", in their order.
  explicit SchoolFiles(std::vector<std::string> school_folders, size_t max_files = kMaxSchoolFiles);

  // The top folders of the removable drives mounted now, searched after the school folders.
  void set_sticks(std::vector<std::string> roots);
  // Every folder searched, in order: the school folders, then each drive's (stick_folders).
  std::vector<SchoolFolder> folders() const;

  // Lists the folders now and remembers the ids for read(). What was left out is in
  // `skipped`; a description that differs from the last one is written to the log.
  SchoolListing list() const;

  // The file that `id` named in the last list (listed again once when it is not in it). The
  // id is checked first and is never made into a path. The file is opened once, never
  // through a link, and read from that descriptor; it fails when it is no longer the file
  // that was listed (changed or replaced since) or changes while it is read, so a read never
  // mixes two versions of a file that is replaced (renamed over) or emptied and written again
  // (as cp and scp do; such a read can give the start of the new version, as any reader of
  // the file would see it then). A file written over in place at the same size while it is
  // read cannot be told apart by its size and times, since they change when the write
  // starts: files are put in place under another name and renamed.
  Result<SchoolFileRead> read(std::string_view id) const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// read_school_file's answer for `id`: {name, text} for a class file (valid UTF-8, as the class
// shelf reads one), {name, sheets} for a spreadsheet (read_sheet's grid, by the sandboxed
// `reader`), {name, data} with the bytes in base64 for a text list, which the page decodes.
// Blocks while the reader runs, so it belongs on a worker thread.
[[nodiscard]] Result<nlohmann::json> read_school_file(const SchoolFiles& files,
                                                      const SheetReader& reader,
                                                      std::string_view id);

// list_school_files's answer: [{id, name, place}].
nlohmann::json school_files_answer(const SchoolListing& listing);

}  // namespace mirvo
