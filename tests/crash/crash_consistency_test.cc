// Kills a process that keeps saving the state at random moments and checks after every kill that
// the state file holds exactly one complete version, and the right one.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data_folder.h"
#include "scratch.h"
#include "storage/data_dir.h"
#include "storage/state_store.h"
#include "version_text.h"

extern char** environ;

namespace mirvo::crash {
namespace {

constexpr int kKills = 300;
// A bound on the whole run, so that a slow machine makes fewer kills instead of timing out.
constexpr std::chrono::seconds kTimeBudget{45};
// Starting the saver takes some tens of milliseconds and one save a few milliseconds.
constexpr int kMaxStartDelayMicroseconds = 100000;
constexpr int kMaxRunningDelayMicroseconds = 20000;

using test_support::read_bytes;
using test_support::ScopedEnv;
using test_support::TempDir;

// Collects the saver's reports from its pipe.
class Reports {
 public:
  explicit Reports(int fd) : fd_(fd) {}
  ~Reports() { close(fd_); }
  Reports(const Reports&) = delete;
  Reports& operator=(const Reports&) = delete;

  // Waits until the saver has reported its first version, or has died. Returns whether a
  // report came.
  bool wait_for_first() {
    while (all_.find('\n') == std::string::npos) {
      if (!read_some()) {
        return false;
      }
    }
    return true;
  }

  // Reads what is left after the saver has died and returns the last complete number, or
  // nothing when no line was written.
  std::optional<long> last() {
    while (read_some()) {
    }
    size_t end = all_.rfind('\n');
    if (end == std::string::npos) {
      return std::nullopt;
    }
    size_t begin = end == 0 ? std::string::npos : all_.rfind('\n', end - 1);
    begin = begin == std::string::npos ? 0 : begin + 1;
    return std::strtol(all_.substr(begin, end - begin).c_str(), nullptr, 10);
  }

 private:
  // Blocks for the next piece; false at the end of the stream or on an error.
  bool read_some() {
    char chunk[4096];
    for (;;) {
      ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n > 0) {
        all_.append(chunk, static_cast<size_t>(n));
        return true;
      }
      if (n == 0 || errno != EINTR) {
        return false;
      }
    }
  }

  int fd_;
  std::string all_;
};

// Starts the saver with its standard output on a new pipe. Returns the process id, or -1.
pid_t start_saver(const std::string& data_home, long first_version, int& read_fd) {
  int fds[2];
  if (pipe(fds) != 0) {
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::string first = std::to_string(first_version);
  std::string program = MIRVO_STATE_SAVER;
  std::vector<char*> argv = {program.data(), const_cast<char*>(data_home.c_str()), first.data(),
                             nullptr};
  pid_t pid = -1;
  int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (error != 0) {
    close(fds[0]);
    return -1;
  }
  read_fd = fds[0];
  return pid;
}

void sleep_microseconds(long microseconds) {
  timespec wait{microseconds / 1000000, (microseconds % 1000000) * 1000};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

TEST(CrashConsistency, VersionTextsRecogniseOnlyThemselves) {
  const std::string v7 = version_text(7);
  const std::string v8 = version_text(8);
  const std::vector<std::pair<std::string, std::optional<long>>> cases = {
      {v7, 7},
      {v8, 8},
      {"", std::nullopt},
      {v7.substr(0, v7.size() / 2), std::nullopt},
      {v7.substr(0, v7.size() - 1), std::nullopt},
      {v8.substr(0, 4096) + v7.substr(4096), std::nullopt},
      {v7 + "x", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(std::to_string(text.size()) + " bytes starting " + text.substr(0, 16));
    EXPECT_EQ(parse_version(text), expected);
  }
}

TEST(CrashConsistency, KilledSaverLeavesOneCompleteVersion) {
  const TempDir temp("mirvo-crash-test");
  ASSERT_FALSE(temp.path().empty());
  const std::string data_home = temp.path();
  const std::string state_path = data_home + "/" + std::string(kAppId) + "/sinif-durumu.json";

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> start_delay(0, kMaxStartDelayMicroseconds);
  std::uniform_int_distribution<long> running_delay(0, kMaxRunningDelayMicroseconds);

  // The version the state file is known to hold between runs; 0 before the first save.
  long held = 0;
  int kills = 0;
  int first_save_kills = 0;
  int later_save_kills = 0;
  const auto deadline = std::chrono::steady_clock::now() + kTimeBudget;
  for (; kills < kKills && std::chrono::steady_clock::now() < deadline; ++kills) {
    SCOPED_TRACE("kill " + std::to_string(kills) + ", file held version " + std::to_string(held));
    int read_fd = -1;
    pid_t pid = start_saver(data_home, held + 1, read_fd);
    ASSERT_GT(pid, 0) << "cannot start " << MIRVO_STATE_SAVER;
    Reports reports(read_fd);
    // Half of the kills come at any moment after the start, mostly during the start-up or
    // the run's first save; the other half come a little after the first save, while later
    // saves are half-written or being renamed.
    if (kills % 2 == 0) {
      sleep_microseconds(start_delay(random));
    } else {
      reports.wait_for_first();
      sleep_microseconds(running_delay(random));
    }
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::optional<long> reported = reports.last();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the saver ended by itself with status " << status;

    // Every reported version was complete on disk; the one after it may also have been renamed
    // into place just before the kill, but nothing older and nothing newer.
    const long confirmed = reported.value_or(held);
    std::optional<std::string> bytes = read_bytes(state_path);
    if (!bytes) {
      ASSERT_EQ(confirmed, 0) << "the state file vanished after version " << confirmed;
      continue;
    }
    std::optional<long> found = parse_version(*bytes);
    ASSERT_TRUE(found.has_value())
        << "the state file is not one complete version: " << bytes->size() << " bytes starting "
        << bytes->substr(0, 24);
    ASSERT_TRUE(*found == confirmed || *found == confirmed + 1)
        << "found version " << *found << ", last reported " << confirmed;
    if (*found == held) {
      ++first_save_kills;
    } else if (*found > held + 1) {
      ++later_save_kills;
    }
    held = *found;
  }
  std::cout << kills << " kills: " << first_save_kills << " with no save of their run in place, "
            << later_save_kills << " after two saves or more; last version " << held << "\n";
  EXPECT_GT(kills, 0);

  // The store itself reads the surviving file back as that same version.
  Result<std::optional<std::string>> loaded = [&] {
    const ScopedEnv xdg("XDG_DATA_HOME", data_home);
    return StateStore(test_support::data_folder(app_data_dir(kAppId))).load_state();
  }();
  if (held > 0) {
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    ASSERT_TRUE(loaded.value().has_value());
    EXPECT_EQ(parse_version(*loaded.value()), held);
  }
}

}  // namespace
}  // namespace mirvo::crash
