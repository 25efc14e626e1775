// A spreadsheet file, from the page or opened with the program, read by the sandboxed sheet
// reader.
#pragma once

#include <glib.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace mirvo {

// The largest spreadsheet file the host reads.
inline constexpr size_t kMaxSheetFileBytes = size_t{20} * 1024 * 1024;

// Whether the file at `path` is a class list the page previews (.xls, .xlsx, .ods or .csv,
// in any case) rather than a class file: Mirvo opened with it shows its preview.
bool is_list_file_name(std::string_view path);
// Whether it is one the page reads as text itself (.csv): the host hands on its bytes.
bool is_text_list_file_name(std::string_view path);

struct SheetReader {
  std::string program;  // the path of mirvo-sheet-reader
  std::chrono::seconds timeout{20};
};

// The sheet reader to start: the one beside the running program (a build tree), else the
// installed one. Never a path from the environment or from the page.
std::string find_sheet_reader();

// The grid, {"sheets": [{"name", "rows"}]} with the pictures of the sheets that have any (see
// grid_json), of the file named `name` whose bytes `base64` holds. Refused before the reader
// starts: text that is not base64, a file larger than kMaxSheetFileBytes, bytes that are no
// spreadsheet format. The reader runs as a child process with the bytes on its standard
// input and its output in a memory file; a child that crashes, breaks a limit, takes longer
// than `reader.timeout` (it is then killed), cannot read the file, or gives anything but a
// grid within the limits makes this fail. Blocks until the child has ended, so it belongs on
// a worker thread.
[[nodiscard]] Result<nlohmann::json> read_sheet_file(const SheetReader& reader,
                                                     std::string_view name,
                                                     std::string_view base64);

// The same for the file's bytes themselves: every refusal but base64's.
[[nodiscard]] Result<nlohmann::json> read_sheet_bytes(const SheetReader& reader,
                                                      std::string_view name, GBytes* bytes);

// What the bytes of the class list named `name` are read into, as the page's openListFile takes
// them: the grid as read_sheet answers it, {"sheets": [...]}, read by the sandboxed reader, or
// {"data": base64} for a text list (is_text_list_file_name), which the page decodes itself.
// Fails as read_sheet_bytes does. Blocks while the reader runs, so it belongs on a worker.
[[nodiscard]] Result<nlohmann::json> read_list_bytes(const SheetReader& reader,
                                                     std::string_view name, std::string_view bytes);

// What the page's openListFile is given for the class list at `path` that the program was
// opened with, as JSON text: what read_list_bytes reads, with no trip through the page;
// {"tooLarge": true} for a file over kMaxSheetFileBytes; null when the
// reader cannot read it. Fails, naming the file, only when the file itself cannot be read.
// Blocks until the reader has ended, so it belongs on a worker thread.
[[nodiscard]] Result<std::string> opened_list_file(const SheetReader& reader,
                                                   const std::string& path);

}  // namespace mirvo
