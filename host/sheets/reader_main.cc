// mirvo-sheet-reader FORMAT: reads a spreadsheet file (FORMAT is xls, xlsx, ods or html) from
// standard input inside its sandbox and writes its grid, {"sheets": [{"name", "rows"}]} with
// each sheet's "pictures" when it has any (see grid_json), on standard output. Exit status 0 with
// the grid; 1 with the reason the file cannot be read on standard output instead; 2 when the
// program itself is used wrongly or cannot start.
//
// mirvo-sheet-reader --check-sandbox: enters the same sandbox, then tries what it must not
// be able to do and writes, as JSON, whether each was refused. Every attempt is harmless if
// it succeeds (a socket closed again, a child that exits at once, /bin/true, /dev/null opened
// for writing), so the check needs no test build.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lists/sheet_file.h"
#include "lists/sheet_format.h"
#include "lists/sheet_grid.h"
#include "sandbox.h"
#include "sheet_reading.h"

namespace {

using mirvo::Result;

// The largest file the host sends; one byte more proves a larger one.
constexpr size_t kMaxInputBytes = mirvo::kMaxSheetFileBytes;

const mirvo::SandboxLimits kLimits{.file_size_bytes = mirvo::kMaxGridJsonBytes};

Result<std::string> read_input() {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return mirvo::os_error("standard input", errno);
    if (got == 0) return Result<std::string>::success(std::move(bytes));
    bytes.append(buffer, static_cast<size_t>(got));
    if (bytes.size() > kMaxInputBytes) {
      return mirvo::Error{"standard input", "the file is too large"};
    }
  }
}

int fail(int status, const mirvo::Error& error) {
  std::cout << error.describe() << '\n';
  return status;
}

// Each attempt gives true when it was refused.
nlohmann::json check_sandbox() {
  nlohmann::json refused;
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  refused["socket"] = sock < 0;
  if (sock >= 0) close(sock);
  const int inet = socket(AF_INET, SOCK_DGRAM, 0);
  refused["socket_inet"] = inet < 0;
  if (inet >= 0) close(inet);
  const pid_t child = fork();
  if (child == 0) _exit(0);
  refused["fork"] = child < 0;
  if (child > 0) waitpid(child, nullptr, 0);
  char program[] = "/bin/true";
  char* const args[] = {program, nullptr};
  char* const env[] = {nullptr};
  // On success execve does not return, and the missing report says so.
  refused["execve"] = execve(program, args, env) < 0;
  for (const auto& [name, flags] :
       {std::pair{"open_write", O_WRONLY}, std::pair{"open_rdwr", O_RDWR},
        std::pair{"open_create", O_WRONLY | O_CREAT}}) {
    const int fd = open("/dev/null", flags, 0600);
    refused[name] = fd < 0;
    if (fd >= 0) close(fd);
  }
  const int fd = openat(AT_FDCWD, "/dev/null", O_WRONLY | O_TRUNC);
  refused["openat_write"] = fd < 0;
  if (fd >= 0) close(fd);
  const int read_only = open("/dev/null", O_RDONLY);
  // Reading must still work, or the check proves nothing about a working reader.
  refused["open_read"] = read_only < 0;
  if (read_only >= 0) close(read_only);
  return refused;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view arg = argc == 2 ? argv[1] : "";
  if (arg == "--check-sandbox") {
    if (Result<mirvo::Nothing> in = mirvo::enter_sandbox(kLimits); !in.ok())
      return fail(2, in.error());
    std::cout << check_sandbox().dump() << '\n';
    return 0;
  }
  const std::optional<mirvo::SheetFormat> format = mirvo::sheet_format_named(arg);
  if (!format) {
    std::cerr << "usage: mirvo-sheet-reader xls|xlsx|ods|html < FILE\n";
    return 2;
  }
  // The file's bytes are read, and put where the reader wants them, before the sandbox
  // closes; nothing in them is looked at until it has.
  Result<std::string> input = read_input();
  if (!input.ok()) return fail(1, input.error());
  Result<mirvo::SheetSource> source =
      mirvo::SheetSource::prepare(std::move(input.value()), *format);
  if (!source.ok()) return fail(2, source.error());
  if (Result<mirvo::Nothing> in = mirvo::enter_sandbox(kLimits); !in.ok())
    return fail(2, in.error());

  Result<std::vector<mirvo::Sheet>> sheets = mirvo::read_sheets(source.value());
  if (!sheets.ok()) return fail(1, sheets.error());
  // Cell texts are written as they came; JSON needs them valid UTF-8, so a broken one
  // becomes U+FFFD rather than a failure.
  std::cout << mirvo::grid_json(sheets.value())
                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::cout.flush();
  return std::cout.good() ? 0 : 2;
}
