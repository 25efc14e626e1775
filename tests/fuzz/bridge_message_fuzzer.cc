// Bridge messages with arbitrary texts, read as the transport reads a message that arrives as
// JSON text and handed to the host's own command list over a scratch data directory. The
// window's handlers are stand-ins that answer at once and count their calls.
//
// The first byte chooses whether the message comes from the embedded page (its lowest bit);
// the rest is the message. For every message: exactly one answer arrives, and it can be
// handed to the page (a failure has a text, a result has a JSON form). A message that does
// not come from the embedded page is refused as such, reaches no window handler and changes
// nothing in the data directory.
#include <dirent.h>
#include <sys/stat.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/command_bridge.h"
#include "bridge/host_commands.h"
#include "fuzz_check.h"
#include "storage/class_shelf.h"
#include "storage/state_store.h"

namespace {

using mirvo::CommandAnswer;
using mirvo::CommandReply;
using nlohmann::json;

constexpr const char* kAppId = "org.mirvo.Fuzz";
constexpr std::string_view kSeedClass = R"({"className":"Raf","students":[{"name":"Ali"}]})";

struct Scratch {
  std::string base;      // XDG_DATA_HOME
  std::string data_dir;  // the application data directory in it
  int window_calls = 0;
  mirvo::CommandBridge bridge;
};

Scratch* scratch = nullptr;

void remove_tree(const std::string& path) {
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") remove_tree(path + "/" + name);
    }
    closedir(dir);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// Every path under `path` with its size, in the directory's order: what a refused call must
// leave as it was.
std::string fingerprint(const std::string& path) {
  std::string listed;
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return listed;
  listed += path + " " + std::to_string(status.st_size) + "\n";
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") listed += fingerprint(path + "/" + name);
    }
    closedir(dir);
  }
  return listed;
}

// The data directory as every call finds it: one class on the shelf, no state file.
void reset_data_dir() {
  remove_tree(scratch->data_dir);
  const std::string shelf = scratch->data_dir + "/siniflar";
  g_mkdir_with_parents(shelf.c_str(), 0700);
  const std::string seed = shelf + "/raf-1.sinif";
  g_file_set_contents(seed.c_str(), kSeedClass.data(), static_cast<gssize>(kSeedClass.size()),
                      nullptr);
}

mirvo::CommandHandler window_handler(json result) {
  return [result](const json&, const CommandReply& reply) {
    ++scratch->window_calls;
    reply(CommandAnswer::success(result));
  };
}

void remove_scratch() {
  if (scratch != nullptr) remove_tree(scratch->base);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch = new Scratch;
  char* base = g_dir_make_tmp("mirvo-fuzz-bridge-XXXXXX", nullptr);
  if (base == nullptr) std::abort();
  scratch->base = base;
  g_free(base);
  scratch->data_dir = scratch->base + "/" + kAppId;
  setenv("XDG_DATA_HOME", scratch->base.c_str(), 1);
  std::atexit(remove_scratch);
  mirvo::add_host_commands(scratch->bridge, mirvo::StateStore(kAppId), mirvo::ClassShelf(kAppId),
                           {window_handler(true), window_handler(nullptr), window_handler(false),
                            window_handler(nullptr)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool from_page = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  reset_data_dir();
  const std::string before = fingerprint(scratch->data_dir);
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
  if (!from_page) {
    MIRVO_FUZZ_CHECK(scratch->window_calls == window_calls,
                     "a message from another document reaches no window handler");
    MIRVO_FUZZ_CHECK(fingerprint(scratch->data_dir) == before,
                     "a message from another document changes no file");
  }
  return 0;
}
