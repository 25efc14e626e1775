// Bridge messages with arbitrary texts, read as the transport reads a message that arrives as
// JSON text and handed to the host's own command list over a scratch data directory. The
// window's handlers are stand-ins that answer at once and count their calls.
//
// The first byte chooses whether the message comes from the embedded page (its lowest bit);
// the rest is the message. For every message: exactly one answer arrives, and it can be
// handed to the page (a failure has a text, a result has a JSON form). A message that does
// not come from the embedded page is refused as such, reaches no window handler and changes
// nothing in the data directory that the stores were given.
//
// The bridge and the scratch folder are made once per process. Every message finds the folder
// as it was seeded (one class on the shelf, no state file): it is seeded again only after a
// message from the page has changed it, which the fingerprint taken after every message shows.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/command_bridge.h"
#include "bridge/host_commands.h"
#include "data_folder.h"
#include "fuzz_check.h"
#include "scratch.h"
#include "storage/class_shelf.h"
#include "storage/data_dir.h"
#include "storage/state_store.h"

namespace {

using mirvo::CommandAnswer;
using mirvo::CommandReply;
using nlohmann::json;

constexpr std::string_view kSeedClass = R"({"className":"Raf","students":[{"name":"Ali"}]})";

struct Scratch {
  mirvo::test_support::TempDir folder{"mirvo-fuzz-bridge"};
  // The folder the stores keep their files in: the very value handed to them.
  mirvo::DataDir data_dir = mirvo::test_support::data_folder(folder.path());
  std::string seeded;  // the fingerprint of the seeded folder
  int window_calls = 0;
  mirvo::CommandBridge bridge;
};

Scratch* scratch = nullptr;

// The whole content of the regular file at `path`.
std::string contents_of(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "(unreadable)";
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

// Every path under `path`, sorted by name, with its inode, mode and size and, for a file, its
// bytes: a refused call must leave all of it as it was, and an equal fingerprint means the
// folder is as it was seeded.
std::string fingerprint(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return {};
  std::string listed = path + " " + std::to_string(status.st_ino) + " " +
                       std::to_string(status.st_mode) + " " + std::to_string(status.st_size);
  if (S_ISREG(status.st_mode)) listed += " " + contents_of(path);
  listed += "\n";
  if (!S_ISDIR(status.st_mode)) return listed;
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string child = path;
    child += '/';
    child += name;
    listed += fingerprint(child);
  }
  return listed;
}

// The data directory as every call finds it: one class on the shelf, no state file.
void seed_data_dir() {
  const std::string& root = scratch->data_dir.path();
  mirvo::test_support::remove_tree(root);
  const std::string shelf = scratch->data_dir.file("siniflar");
  g_mkdir_with_parents(shelf.c_str(), 0700);
  const std::string seed = shelf + "/raf-1.sinif";
  g_file_set_contents(seed.c_str(), kSeedClass.data(), static_cast<gssize>(kSeedClass.size()),
                      nullptr);
  scratch->seeded = fingerprint(root);
}

mirvo::CommandHandler window_handler(const json& result) {
  return [result](const json&, const CommandReply& reply) {
    ++scratch->window_calls;
    reply(CommandAnswer::success(result));
  };
}

void remove_scratch() {
  delete scratch;
  scratch = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch = new Scratch;
  // Nothing may find its way to the user's own data: what reads the environment finds the
  // scratch folder too.
  setenv("XDG_DATA_HOME", scratch->folder.path().c_str(), 1);
  std::atexit(remove_scratch);
  seed_data_dir();
  mirvo::add_host_commands(scratch->bridge, mirvo::StateStore(scratch->data_dir),
                           mirvo::ClassShelf(scratch->data_dir),
                           {window_handler(true), window_handler(nullptr), window_handler(false),
                            window_handler(nullptr)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool from_page = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int window_calls = scratch->window_calls;

  const json message = json::parse(text, nullptr, false);
  int answers = 0;
  std::optional<CommandAnswer> answer;
  scratch->bridge.call_message(message, from_page, [&](CommandAnswer a) {
    ++answers;
    answer.emplace(std::move(a));
  });
  // The shelf's list and reads answer from the main loop once their worker is done; a call
  // that never answers hangs here, and libFuzzer reports the hang.
  while (answers == 0) g_main_context_iteration(nullptr, TRUE);
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  MIRVO_FUZZ_CHECK(answers == 1, "every message gets exactly one answer");

  if (answer->ok()) {
    bool deliverable = true;
    try {
      (void)answer->value().dump();
    } catch (const json::exception&) {
      deliverable = false;
    }
    MIRVO_FUZZ_CHECK(deliverable, "a result has a JSON form for the page");
  } else {
    MIRVO_FUZZ_CHECK(!answer->error().text.empty(), "a failure has a text for the page");
  }
  if (!from_page && message.is_object()) {
    MIRVO_FUZZ_CHECK(!answer->ok() && answer->error().text.ends_with(" not allowed by ACL"),
                     "a message from another document is refused as such");
  }
  const bool unchanged = fingerprint(scratch->data_dir.path()) == scratch->seeded;
  if (!from_page) {
    MIRVO_FUZZ_CHECK(scratch->window_calls == window_calls,
                     "a message from another document reaches no window handler");
    MIRVO_FUZZ_CHECK(unchanged, "a message from another document changes no file");
  }
  if (!unchanged) seed_data_dir();
  return 0;
}
