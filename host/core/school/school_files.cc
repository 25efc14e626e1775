/*
 * Lists the class files and class lists found in a set of folders, gives each a hashed id, and
 * reads one back by that id only while it is still the same file. list() walks folders(), filters
 * names with names_in, examines each file with check_file and stores an Entry under its id. read()
 * looks the Entry up, reopens the folder and compares the file's Stamp before and after reading;
 * read_school_file then shapes the bytes into an answer. Copies of SchoolFiles share one Shared
 * block, whose mutex is not held while listed files are opened or read.
 */
#include "school/school_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include <glib.h>

#include "base/error.h"
#include "storage/class_shelf.h"
#include "storage/file_io.h"

namespace mirvo {
namespace {

using nlohmann::json;

// The names read from one folder at most: a drive with a million entries is not read whole.
constexpr size_t kMaxNamesPerFolder = 100000;
// check_file and folder_error give this same text, so describe_skipped puts linked files and
// linked folders on one line.
constexpr const char* kLinkReason = "a symbolic link, which is not followed";
// The id's length in hexadecimal digits (of a SHA-256).
constexpr size_t kIdDigits = 32;

// Owns one descriptor and closes it at the end of the scope, on early returns too. It cannot be
// copied, as two owners would close the same number twice. A negative value means that nothing is
// open.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// What tells one version of a file from another: the same file (device and inode), with the
// same size and the same times of its last change.
struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  // The change time is kept beside the modification time because a program can set the latter
  // back, and doing so moves the former.
  static Stamp of(const struct stat& s) {
    return {s.st_dev, s.st_ino, s.st_size, s.st_mtim, s.st_ctim};
  }
  bool operator==(const Stamp& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

// What the host keeps of a listed file, to find and check it again when it is read.
struct Entry {
  SchoolFolder folder;
  std::string file_name;  // the name in the folder, as the folder holds it
  Stamp stamp;
  SchoolFile file;
};

std::string size_text(size_t bytes) {
  // Whole units, rounded down: 10485760 bytes give "10 MB".
  return std::to_string(bytes / (size_t{1024} * 1024)) + " MB";
}

// The id depends only on the place, the path, the name and the stamp, so an unchanged file gets
// the same id in each listing. That is what lets read() list again and still find an id from an
// earlier list.
std::string id_of(const SchoolFolder& folder, const std::string& name, const Stamp& s) {
  g_autoptr(GChecksum) sum = g_checksum_new(G_CHECKSUM_SHA256);
  const std::string parts[] = {std::string(place_name(folder.place)),
                               folder.full_path(),
                               name,
                               std::to_string(s.device),
                               std::to_string(s.inode),
                               std::to_string(s.size),
                               std::to_string(s.modified.tv_sec),
                               std::to_string(s.modified.tv_nsec),
                               std::to_string(s.changed.tv_sec),
                               std::to_string(s.changed.tv_nsec)};
  for (const std::string& part : parts) {
    // Each part with its zero byte, so that no two lists of parts run together alike.
    g_checksum_update(sum, reinterpret_cast<const guchar*>(part.c_str()),
                      static_cast<gssize>(part.size() + 1));
  }
  return std::string(g_checksum_get_string(sum)).substr(0, kIdDigits);
}

// The names in the folder open at `fd` that end as a school file does, in byte order.
// Nothing when the folder cannot be read; a failure is put in `skipped`.
std::vector<std::string> names_in(int fd, const std::string& shown,
                                  std::vector<SkippedFile>& skipped) {
  std::vector<std::string> names;
  // closedir also closes the descriptor its stream was made from, so the stream gets a duplicate
  // and the caller can go on using `fd` to reach the files.
  const int copy = dup(fd);
  if (copy < 0) {
    skipped.push_back({shown, os_error_text(errno)});
    return names;
  }
  const std::unique_ptr<DIR, DirCloser> stream(fdopendir(copy));
  if (!stream) {
    // No stream took over the duplicate, so it is closed by hand, after errno has been read, since
    // close may change it.
    skipped.push_back({shown, os_error_text(errno)});
    close(copy);
    return names;
  }
  size_t read = 0;
  while (const dirent* entry = readdir(stream.get())) {
    // Counts every entry, not just the school files, so the limit bounds the work even in a folder
    // of other files.
    if (++read > kMaxNamesPerFolder) {
      skipped.push_back({shown, "more than " + std::to_string(kMaxNamesPerFolder) +
                                    " entries: the rest of the folder is not read"});
      break;
    }
    if (school_file_kind(entry->d_name)) names.emplace_back(entry->d_name);
  }
  // readdir promises no order. Sorting keeps the list steady from one call to the next, and with
  // it the choice of files that fall beyond max_files.
  std::sort(names.begin(), names.end());
  return names;
}

// The file `name` in the folder at `dir` when it is one to list: a regular file reached
// without a link, within its kind's size, that opens for reading. Why not otherwise.
Result<Stamp> check_file(int dir, const std::string& name, SchoolFileKind kind) {
  struct stat status {};
  // Looks at the name itself, so a link is seen as a link and not as the file it points to.
  if (fstatat(dir, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return Error{"", os_error_text(errno)};
  }
  if (S_ISLNK(status.st_mode)) return Error{"", kLinkReason};
  // A pipe or a device is never opened: opening one can wait or do something.
  if (!S_ISREG(status.st_mode)) return Error{"", "not a regular file"};
  // The name may have come to mean something else since fstatat. O_NOFOLLOW refuses a link put
  // there meanwhile, and O_NONBLOCK keeps the open from waiting on a pipe.
  const Fd fd(openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return Error{"", "cannot be read: " + os_error_text(errno)};
  // From here on the facts come from the open descriptor, so the size check and the Stamp describe
  // the file that was really opened. A file of exactly the limit is accepted.
  if (fstat(fd.get(), &status) != 0) return Error{"", os_error_text(errno)};
  if (!S_ISREG(status.st_mode)) return Error{"", "not a regular file"};
  const size_t limit = max_school_file_bytes(kind);
  if (static_cast<unsigned long long>(status.st_size) > limit) {
    return Error{"", "larger than " + size_text(limit)};
  }
  return Result<Stamp>::success(Stamp::of(status));
}

// Why `folder` did not open with `error`.
std::string folder_error(const SchoolFolder& folder, int error) {
  struct stat status {};
  if (!folder.subfolder.empty() && lstat(folder.full_path().c_str(), &status) == 0 &&
      S_ISLNK(status.st_mode)) {
    return kLinkReason;
  }
  return os_error_text(error);
}

// Makes valid UTF-8 of a name in any bytes. The result may differ from the real name, so it is for
// showing only; files are opened by Entry::file_name.
std::string display_name(const std::string& name) {
  g_autofree char* shown = g_filename_display_name(name.c_str());
  return shown;
}

}  // namespace

std::optional<SchoolFileKind> school_file_kind(std::string_view name) {
  // The last dot decides: "list.csv.XLS" is a sheet, and "list." has an empty ending that matches
  // nothing.
  const size_t dot = name.rfind('.');
  // A name that is only the ending (".csv") names no file of its own.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string ending(name.substr(dot + 1));
  // An ASCII comparison does not depend on the locale, so "SINIF" matches "sinif" even under
  // Turkish rules for the letter i.
  const auto is = [&](const char* e) { return g_ascii_strcasecmp(ending.c_str(), e) == 0; };
  if (is("sinif")) return SchoolFileKind::class_file;
  if (is("xls") || is("xlsx") || is("ods")) return SchoolFileKind::sheet;
  if (is("csv")) return SchoolFileKind::text_list;
  return std::nullopt;
}

size_t max_school_file_bytes(SchoolFileKind kind) {
  return kind == SchoolFileKind::class_file ? kMaxClassFileBytes : kMaxSheetFileBytes;
}

std::string describe_skipped(const std::vector<SkippedFile>& skipped, size_t max_names) {
  // The map gathers the paths of each reason but sorts by reason, so `reasons` keeps the order for
  // the text.
  std::map<std::string, std::vector<std::string>> by_reason;
  std::vector<std::string> reasons;  // in the order they first came
  for (const SkippedFile& s : skipped) {
    auto [place, added] = by_reason.try_emplace(s.reason);
    if (added) reasons.push_back(s.reason);
    place->second.push_back(s.path);
  }
  std::string text;
  for (const std::string& reason : reasons) {
    const std::vector<std::string>& paths = by_reason[reason];
    text += "left out (" + reason + "): ";
    for (size_t i = 0; i < paths.size() && i < max_names; ++i) {
      if (i > 0) text += ", ";
      text += display_name(paths[i]);
    }
    // With 12 paths and max_names 10, ten are named and " and 2 more" follows.
    if (paths.size() > max_names) {
      text += " and " + std::to_string(paths.size() - max_names) + " more";
    }
    text += '\n';
  }
  return text;
}

// `schools` and `max_files` are set only while a SchoolFiles is being constructed, which is why
// they are read without the lock. The std::less<> of `listed` lets read() look up a string_view
// without making a string of it.
struct SchoolFiles::Shared {
  std::vector<std::string> schools;
  size_t max_files = kMaxSchoolFiles;
  std::mutex mutex;  // guards what follows
  std::vector<std::string> sticks;
  std::map<std::string, Entry, std::less<>> listed;
  std::string last_note;
};

SchoolFiles::SchoolFiles() : shared_(std::make_shared<Shared>()) {}

SchoolFiles::SchoolFiles(std::vector<std::string> school_folders, size_t max_files)
    : SchoolFiles() {
  shared_->schools = std::move(school_folders);
  shared_->max_files = max_files;
}

void SchoolFiles::set_sticks(std::vector<std::string> roots) {
  const std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->sticks = std::move(roots);
}

// Takes the mutex itself, and std::mutex cannot be locked twice by one thread, so it must not be
// called with the lock held. The same goes for list().
std::vector<SchoolFolder> SchoolFiles::folders() const {
  std::vector<SchoolFolder> all;
  for (const std::string& path : shared_->schools) all.push_back({path, SchoolPlace::school, ""});
  const std::lock_guard<std::mutex> lock(shared_->mutex);
  for (const std::string& root : shared_->sticks) {
    for (SchoolFolder& f : stick_folders(root)) all.push_back(std::move(f));
  }
  return all;
}

SchoolListing SchoolFiles::list() const {
  SchoolListing listing;
  // The new ids are gathered in a local map and put in place at the end in one step, so a read()
  // on another thread sees either the old list or the new one, never half of one.
  std::map<std::string, Entry, std::less<>> listed;
  for (const SchoolFolder& folder : folders()) {
    const std::string shown = folder.full_path();
    const Fd dir(open_school_folder(folder));
    if (dir.get() < 0) {
      // A folder that is not there (most boards have no school folder) is no news.
      if (errno != ENOENT) listing.skipped.push_back({shown, folder_error(folder, errno)});
      continue;
    }
    for (const std::string& name : names_in(dir.get(), shown, listing.skipped)) {
      std::string path = shown;
      path += '/';
      path += name;
      // Past the limit a file is not opened, but the loop goes on, so that the note counts each
      // one left out.
      if (listing.files.size() >= shared_->max_files) {
        listing.skipped.push_back(
            {path, "more than " + std::to_string(shared_->max_files) + " files in all"});
        continue;
      }
      // Always has a value here, since names_in keeps only names that school_file_kind accepts.
      const SchoolFileKind kind = *school_file_kind(name);
      Result<Stamp> stamp = check_file(dir.get(), name, kind);
      if (!stamp.ok()) {
        listing.skipped.push_back({path, stamp.error().text});
        continue;
      }
      Entry entry{folder,
                  name,
                  stamp.value(),
                  {id_of(folder, name, stamp.value()), display_name(name), folder.place, kind}};
      listing.files.push_back(entry.file);
      // The key is copied before the entry is moved, because a pair builds its first member first.
      listed.emplace(entry.file.id, std::move(entry));
    }
  }
  std::string note = describe_skipped(listing.skipped);
  const std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->listed = std::move(listed);
  // Listing again with the same files left out logs nothing new. An empty note is remembered too,
  // so a problem that goes away and comes back is logged again.
  if (note != shared_->last_note) {
    if (!note.empty()) g_message("School files: %s", note.c_str());
    shared_->last_note = std::move(note);
  }
  return listing;
}

Result<SchoolFileRead> SchoolFiles::read(std::string_view id) const {
  if (!is_shelf_id(id)) return Error{"school files", "invalid school file id"};
  std::optional<Entry> entry;
  // The first pass looks in the last list; only if the id is missing does the second list the
  // folders anew. list() has to run before the lock is taken, as it locks the same mutex.
  for (int attempt = 0; attempt < 2 && !entry; ++attempt) {
    if (attempt == 1) (void)list();
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    if (auto found = shared_->listed.find(id); found != shared_->listed.end()) {
      // A copy, so that the file can be read without the lock while another list() replaces the
      // map.
      entry = found->second;
    }
  }
  if (!entry) return Error{"school files", "no such school file"};

  const std::string path = entry->folder.full_path() + "/" + entry->file_name;
  const Fd dir(open_school_folder(entry->folder));
  if (dir.get() < 0) return os_error(path, errno);
  const Fd fd(openat(dir.get(), entry->file_name.c_str(),
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return os_error(path, errno);
  struct stat before {};
  if (fstat(fd.get(), &before) != 0) return os_error(path, errno);
  // A file renamed over the listed one has another inode, and one edited in place has other times,
  // so both are refused before a byte is read.
  if (!S_ISREG(before.st_mode) || !(Stamp::of(before) == entry->stamp)) {
    return Error{path, "the file has changed since it was listed"};
  }
  const size_t size = static_cast<size_t>(before.st_size);
  // Tested before the buffer of that size is allocated.
  if (size > max_school_file_bytes(entry->file.kind)) return Error{path, "the file is too large"};
  std::string bytes(size, '\0');
  size_t done = 0;
  while (done < size) {
    // Reads at an explicit offset and may return fewer bytes than asked, hence the loop. After
    // EINTR `done` has not moved, so the same range is asked for again.
    const ssize_t n = pread(fd.get(), bytes.data() + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error(path, errno);
    // The end came early, so the file has shrunk. If 1000 of 4096 bytes were read, `done` differs
    // from `size` below and the read fails.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  struct stat after {};
  if (fstat(fd.get(), &after) != 0) return os_error(path, errno);
  // The full size alone would not show a change made during the loop; the second Stamp catches one
  // that moved the size or the times.
  if (done != size || !(Stamp::of(after) == entry->stamp)) {
    return Error{path, "the file changed while it was read"};
  }
  return Result<SchoolFileRead>::success({entry->file.name, entry->file.kind, std::move(bytes)});
}

Result<json> read_school_file(const SchoolFiles& files, const SheetReader& reader,
                              std::string_view id) {
  Result<SchoolFileRead> read = files.read(id);
  if (!read.ok()) return read.error();
  SchoolFileRead& file = read.value();
  if (file.kind == SchoolFileKind::class_file) {
    // Checked here because the JSON library throws by default when it writes out a string that is
    // not valid UTF-8.
    if (!is_valid_utf8(file.bytes)) return Error{file.name, "stream did not contain valid UTF-8"};
    return Result<json>::success({{"name", file.name}, {"text", std::move(file.bytes)}});
  }
  Result<json> list = read_list_bytes(reader, file.name, file.bytes);
  if (!list.ok()) return list;
  // The reader's answer is passed on as it is, with only the display name added or replaced.
  list.value()["name"] = file.name;
  return list;
}

json school_files_answer(const SchoolListing& listing) {
  // Starts as an array, so that an empty listing is answered with [] and not null. What was
  // skipped is not part of the answer.
  json out = json::array();
  for (const SchoolFile& f : listing.files) {
    out.push_back({{"id", f.id}, {"name", f.name}, {"place", place_name(f.place)}});
  }
  return out;
}

}  // namespace mirvo
