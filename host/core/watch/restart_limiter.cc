#include "watch/restart_limiter.h"

namespace mirvo {

RestartLimiter::Verdict RestartLimiter::on_page_ended(Clock::time_point now) {
  if (given_up_) return Verdict::kIgnore;
  ends_.push_back(now);
  if (ends_.size() > static_cast<size_t>(kMaxEnds)) ends_.pop_front();
  // The oldest of the last three ends decides: all three fell within one minute when it is
  // no more than a minute old.
  if (ends_.size() == static_cast<size_t>(kMaxEnds) && now - ends_.front() <= kSpan) {
    given_up_ = true;
    return Verdict::kGiveUp;
  }
  return Verdict::kReload;
}

}  // namespace mirvo
