// When the host stops starting the page again: three ends of its web process within a minute.
#include "watch/restart_limiter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace mirvo {
namespace {

using Verdict = RestartLimiter::Verdict;
using std::chrono::milliseconds;

// Returns a std::string, so that EXPECT_EQ compares the text and a failure prints the verdict as a
// word.
std::string name(Verdict v) {
  switch (v) {
    case Verdict::kReload:
      return "reload";
    case Verdict::kGiveUp:
      return "give up";
    case Verdict::kIgnore:
      return "ignore";
  }
  return "?";
}

TEST(RestartLimiter, GivesUpOnTheThirdEndWithinAMinuteAndOnlyOnce) {
  struct Case {
    const char* what;
    // Must be in ascending order and as long as `expected`, with at least one entry, because the
    // last verdict is read after the loop.
    std::vector<long> ends_ms;  // times of the ends since start-up
    std::vector<Verdict> expected;
  };
  // The minute includes its last millisecond: ends at 0, 30000 and 60000 give up, while a third at
  // 60001 reloads. In the sliding case the end at 70000 is 70 s after the first and reloads, but
  // the one at 100000 is only 50 s after the end at 50000, with 70000 between them, and gives up.
  // Once given up, even an end at 120000, long after the others, is ignored.
  const Case cases[] = {
      {"one end", {0}, {Verdict::kReload}},
      {"two quick ends", {0, 100}, {Verdict::kReload, Verdict::kReload}},
      {"three quick ends", {0, 100, 200}, {Verdict::kReload, Verdict::kReload, Verdict::kGiveUp}},
      {"three ends exactly a minute apart",
       {0, 30000, 60000},
       {Verdict::kReload, Verdict::kReload, Verdict::kGiveUp}},
      {"three ends just over a minute apart",
       {0, 30000, 60001},
       {Verdict::kReload, Verdict::kReload, Verdict::kReload}},
      {"ends spread out all lesson long",
       {0, 40000, 80000, 120000, 160000},
       {Verdict::kReload, Verdict::kReload, Verdict::kReload, Verdict::kReload, Verdict::kReload}},
      {"a quiet hour, then three quick ends",
       {0, 3600000, 3600500, 3601000},
       {Verdict::kReload, Verdict::kReload, Verdict::kReload, Verdict::kGiveUp}},
      {"the window slides: the latest three count",
       {0, 50000, 70000, 100000},
       {Verdict::kReload, Verdict::kReload, Verdict::kReload, Verdict::kGiveUp}},
      {"ends after giving up change nothing",
       {0, 1, 2, 3, 120000},
       {Verdict::kReload, Verdict::kReload, Verdict::kGiveUp, Verdict::kIgnore, Verdict::kIgnore}},
  };
  const RestartLimiter::Clock::time_point start = RestartLimiter::Clock::now();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RestartLimiter limiter;
    // Stops the test before the loop could index past the end of the shorter list.
    ASSERT_EQ(c.ends_ms.size(), c.expected.size());
    for (size_t i = 0; i < c.ends_ms.size(); ++i) {
      const Verdict got = limiter.on_page_ended(start + milliseconds(c.ends_ms[i]));
      EXPECT_EQ(name(got), name(c.expected[i])) << "end " << i + 1 << " at " << c.ends_ms[i];
    }
    // Giving up is final, so the last verdict tells the state: both "give up" and "ignore" mean
    // that the limiter has given up.
    EXPECT_EQ(limiter.given_up(), c.expected.back() != Verdict::kReload);
  }
}

}  // namespace
}  // namespace mirvo
