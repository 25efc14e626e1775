// Whole-file writes for the class-file export.
#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace mirvo {

// Writes `contents` to `path` exactly as given: the file is created (mode 0666 before the
// umask) or truncated, every byte is written, and nothing is added. No temporary file is
// used, so a failure part-way leaves a shorter file. Errors read as os_error_text.
Result<Nothing> write_whole_file(const std::string& path, std::string_view contents);

}  // namespace mirvo
