// Saves numbered state texts in an endless loop until it is killed.
//
//   mirvo_state_saver DATA_HOME FIRST_VERSION
//
// Uses DATA_HOME as XDG_DATA_HOME and saves versions FIRST_VERSION, FIRST_VERSION + 1, ...
// through the state store. After each save has returned it writes the version number and a
// newline to standard output, so the driver knows which versions were certainly complete when
// it killed the process. Exits with status 1 and a message when a save fails.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data_folder.h"
#include "storage/data_dir.h"
#include "storage/state_store.h"
#include "version_text.h"

namespace {

// Writes the whole line; a line is shorter than PIPE_BUF, so the driver never sees part of one.
bool report(long version) {
  std::string line = std::to_string(version) + "\n";
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t n = write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DATA_HOME FIRST_VERSION\n", argv[0]);
    return 2;
  }
  setenv("XDG_DATA_HOME", argv[1], 1);
  long version = std::strtol(argv[2], nullptr, 10);
  if (version < 1) {
    std::fprintf(stderr, "FIRST_VERSION must be at least 1\n");
    return 2;
  }
  const mirvo::StateStore store{
      mirvo::test_support::data_folder(mirvo::app_data_dir(mirvo::crash::kAppId))};
  for (;; ++version) {
    mirvo::Result<mirvo::Nothing> saved = store.save_state(mirvo::crash::version_text(version));
    if (!saved.ok()) {
      std::fprintf(stderr, "saving version %ld failed: %s\n", version,
                   saved.error().describe().c_str());
      return 1;
    }
    if (!report(version)) {
      return 1;
    }
  }
}
