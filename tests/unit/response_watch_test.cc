// When the host decides that the page has stopped answering: a question left unanswered for
// the hang limit, counted only while the host itself keeps time.
#include "watch/response_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace mirvo {
namespace {

using Action = ResponseWatch::Action;
using std::chrono::milliseconds;

// A step of the script: at `at_ms`, either a tick (and the expected action) or the page's
// answer to question `answer` (0 for none).
struct Step {
  // Milliseconds after the start of the script. Only a tick passes this time to the watch; for an
  // answer or a restart it merely labels the failure trace, and what counts is the step's place
  // between the ticks.
  long at_ms;
  Action expected = Action::kNone;
  // Questions count from 1 in each script, which leaves 0 free to mean that the step carries no
  // answer.
  std::uint64_t answer = 0;
  bool reset = false;
};
Step tick(long at_ms, Action expected) { return {at_ms, expected}; }
Step answer(long at_ms, std::uint64_t number) { return {at_ms, Action::kNone, number}; }
Step restart(long at_ms) { return {at_ms, Action::kNone, 0, true}; }

const char* name(Action a) {
  switch (a) {
    case Action::kNone:
      return "none";
    case Action::kAsk:
      return "ask";
    case Action::kEndPage:
      return "end page";
  }
  return "?";
}

TEST(ResponseWatch, EndsOnlyAPageThatLeavesAQuestionUnansweredForTheLimit) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Action kAsk = Action::kAsk;
  const Action kNone = Action::kNone;
  const Action kEnd = Action::kEndPage;
  // Ticks come about 3 s apart, so the end falls on the first tick at or past the limit: asked at
  // 0, the page has waited 9000 ms at the fourth tick and is ended at 12000. In the late-answer
  // script the open question is number 2, asked at 3000, so a repeated answer 1 leaves it open. In
  // the paused-host script the gap from 3000 to 20000 is not held against the page: the wait runs
  // from 20000 and reaches exactly 10000 ms at 30000. Gaps of 4000 and 4500 ms still count in
  // full.
  const Case cases[] = {
      {"a page that answers at once is asked on every tick",
       {tick(0, kAsk), answer(5, 1), tick(3000, kAsk), answer(3004, 2), tick(6000, kAsk)}},
      {"a page busy for 9 s is left alone",
       {tick(0, kAsk), tick(3000, kNone), tick(6000, kNone), tick(9000, kNone), answer(9100, 1),
        tick(12000, kAsk)}},
      {"no answer for 10 s ends the page once",
       {tick(0, kAsk), tick(3000, kNone), tick(6000, kNone), tick(9000, kNone), tick(12000, kEnd),
        tick(15000, kNone), tick(30000, kNone)}},
      {"a late answer to an older question does not count",
       {tick(0, kAsk), answer(10, 1), tick(3000, kAsk), answer(3010, 1), tick(6000, kNone),
        tick(9000, kNone), tick(12000, kNone), tick(15000, kEnd)}},
      {"after the page starts afresh, it is asked again and judged afresh",
       {tick(0, kAsk), tick(3000, kNone), tick(6000, kNone), tick(9000, kNone), tick(12000, kEnd),
        restart(13000), tick(15000, kAsk), answer(15020, 2), tick(18000, kAsk)}},
      {"a host that did not run for a while waits again before blaming the page",
       {tick(0, kAsk), tick(3000, kNone), tick(20000, kNone), tick(23000, kNone),
        tick(26000, kNone), tick(29000, kNone), tick(30000, kEnd)}},
      {"ticks a little late still count",
       {tick(0, kAsk), tick(4000, kNone), tick(8500, kNone), tick(12000, kEnd)}},
  };
  const ResponseWatch::Clock::time_point start = ResponseWatch::Clock::now();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new watch for each script, since question numbers run on across reset(): the script with a
    // restart answers number 2 afterwards.
    ResponseWatch watch(milliseconds(10000));
    for (const Step& s : c.steps) {
      SCOPED_TRACE("at " + std::to_string(s.at_ms) + " ms");
      if (s.reset) {
        watch.reset();
      } else if (s.answer != 0) {
        watch.on_answer(s.answer);
      } else {
        // The time is handed in rather than read from the clock, so half a minute of script runs
        // without sleeping.
        EXPECT_STREQ(name(watch.on_tick(start + milliseconds(s.at_ms))), name(s.expected));
      }
    }
  }
}

}  // namespace
}  // namespace mirvo
