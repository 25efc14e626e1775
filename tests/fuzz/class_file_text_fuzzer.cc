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
#include "storage/file_io.h"

namespace {

std::string* file_path = nullptr;

void remove_file() {
  if (file_path != nullptr) unlink(file_path->c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char* name = nullptr;
  const int fd = g_file_open_tmp("mirvo-fuzz-class-XXXXXX.sinif", &name, nullptr);
  if (fd < 0) std::abort();
  close(fd);
  file_path = new std::string(name);
  g_free(name);
  std::atexit(remove_file);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t limit = (size_t{data[0]} << 8) | data[1];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (!g_file_set_contents(file_path->c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                           nullptr)) {
    std::abort();
  }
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
