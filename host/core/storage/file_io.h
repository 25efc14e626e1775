// Whole-file reads and writes for the state file, the class shelf and the class-file export.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace mirvo {

// The bytes of the file at `path`, exactly as stored. A directory fails with error number 21
// (is a directory). A failure names `path`; its text reads as os_error_text.
Result<std::string> read_whole_file(const std::string& path);

// The bytes of the file at `path` when it holds at most `max_bytes`, or nothing when it holds
// more. A regular file that is larger by its size is refused before anything is read; any
// other file (a pipe, a device) is read until it passes the limit, so an endless one is never
// read whole. Failures read as with read_whole_file.
Result<std::optional<std::string>> read_file_up_to(const std::string& path, size_t max_bytes);

// The file at `path` read as text the way the page reads a file the teacher chooses, for a
// class file opened with the program: read as read_file_up_to reads it, with every byte that
// is not part of valid UTF-8, a zero byte included, replaced by U+FFFD; valid text without a
// zero byte is handed on unchanged. Nothing when the file holds more than `max_bytes`.
Result<std::optional<std::string>> read_text_up_to(const std::string& path, size_t max_bytes);

// Writes `contents` to `path` exactly as given: the file is created (mode 0666 before the
// umask) or truncated, every byte is written, and nothing is added. No temporary file is
// used, so a failure part-way leaves a shorter file. A failure names `path`; its text reads as
// os_error_text.
Result<Nothing> write_whole_file(const std::string& path, std::string_view contents);

// Replaces the file at `path` with `contents` so that a reader, or a process killed half-way,
// sees either the old or the new complete text: the text goes to `path` + ".tmp" first and is
// then renamed over `path`. A temporary file that cannot be written whole is removed again,
// so that a full disk is not kept full by it; a failed rename leaves the complete new text
// in it. Nothing is flushed to stable storage.
Result<Nothing> replace_file(const std::string& path, std::string_view contents);

// True when `bytes` is valid UTF-8. U+0000 is a valid character.
bool is_valid_utf8(std::string_view bytes);

}  // namespace mirvo
