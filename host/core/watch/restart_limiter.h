// RestartLimiter: how often the page may be started again after its web process ended.
#pragma once

#include <chrono>
#include <deque>

namespace mirvo {

// Counts the ends of the page's web process. The page is loaded again after each end until
// it has ended three times within one minute; then the host gives up for the rest of the run,
// since a page that keeps dying would otherwise flicker in front of the class for ever.
class RestartLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // What to do after an end.
  enum class Verdict {
    kReload,  // load the page again
    kGiveUp,  // stop reloading and tell the user, once
    kIgnore,  // already given up: nothing more to do
  };

  static constexpr int kMaxEnds = 3;
  static constexpr std::chrono::seconds kSpan{60};

  // Records an end of the web process at `now` and says what to do about it.
  Verdict on_page_ended(Clock::time_point now);

  bool given_up() const { return given_up_; }

 private:
  // The times of the latest ends, at most kMaxEnds of them, oldest first.
  std::deque<Clock::time_point> ends_;
  bool given_up_ = false;
};

}  // namespace mirvo
