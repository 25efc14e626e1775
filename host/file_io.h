// Whole-file reads and writes for the state file and the class-file export.
#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace mirvo {

// The bytes of the file at `path`, exactly as stored. A directory fails with error number 21
// (is a directory). A failure names `path`; its text reads as os_error_text.
Result<std::string> read_whole_file(const std::string& path);

// Writes `contents` to `path` exactly as given: the file is created (mode 0666 before the
// umask) or truncated, every byte is written, and nothing is added. No temporary file is
// used, so a failure part-way leaves a shorter file. A failure names `path`; its text reads as
// os_error_text.
Result<Nothing> write_whole_file(const std::string& path, std::string_view contents);

}  // namespace mirvo
