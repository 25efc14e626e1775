// A class file opened with the program, with arbitrary bytes, read as the opener reads it
// before anything reaches the page. The first two bytes set the size limit (so that inputs
// fall on both sides of it); the rest is the file. A file over the limit is refused; any
// other gives valid UTF-8 without a zero byte, the very bytes when they already were, and
// never longer than three bytes for every byte read.
#include <fcntl.h>
#include <unistd.h>

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "scratch.h"
#include "storage/file_io.h"

namespace {

// The scratch folder with the file that every input is written to, kept open for writing.
mirvo::test_support::TempDir* folder = nullptr;
std::string* file_path = nullptr;
int file_fd = -1;

void remove_folder() {
  close(file_fd);
  delete folder;
  folder = nullptr;
}

// Makes the file hold exactly `bytes`: written over from the start, then cut to their size.
// The file is never emptied and closed again, which ext4 answers by writing it out to the disk
// (at a cost many times that of the reading under test).
void write_file(std::string_view bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = pwrite(file_fd, bytes.data() + written, bytes.size() - written,
                             static_cast<off_t>(written));
    if (n <= 0) std::abort();
    written += static_cast<size_t>(n);
  }
  if (ftruncate(file_fd, static_cast<off_t>(bytes.size())) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = new mirvo::test_support::TempDir("mirvo-fuzz-class");
  if (folder->path().empty()) std::abort();
  file_path = new std::string(folder->file("opened.sinif"));
  file_fd = open(file_path->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (file_fd < 0) std::abort();
  std::atexit(remove_folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t limit = (size_t{data[0]} << 8) | data[1];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  write_file(bytes);
  const mirvo::Result<std::optional<std::string>> read = mirvo::read_text_up_to(*file_path, limit);
  MIRVO_FUZZ_CHECK(read.ok(), "a readable file is read");
  const std::optional<std::string>& text = read.value();
  MIRVO_FUZZ_CHECK(text.has_value() == (bytes.size() <= limit),
                   "only a file over the limit is refused");
  if (!text) return 0;
  MIRVO_FUZZ_CHECK(g_utf8_validate_len(text->data(), text->size(), nullptr),
                   "the page gets valid UTF-8");
  MIRVO_FUZZ_CHECK(text->find('\0') == std::string::npos, "the page gets no zero byte");
  const bool clean = bytes.find('\0') == std::string_view::npos &&
                     g_utf8_validate_len(bytes.data(), bytes.size(), nullptr);
  MIRVO_FUZZ_CHECK(!clean || *text == bytes, "valid text is handed on unchanged");
  MIRVO_FUZZ_CHECK(text->size() <= 3 * bytes.size(), "repairs never grow the text past 3x");
  return 0;
}
