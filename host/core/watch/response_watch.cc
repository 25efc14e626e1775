#include "watch/response_watch.h"

namespace mirvo {

ResponseWatch::Action ResponseWatch::on_tick(Clock::time_point now) {
  const bool late = last_tick_ && now - *last_tick_ > 2 * kTickInterval;
  last_tick_ = now;
  if (ended_) return Action::kNone;
  if (!asked_at_) {
    asked_at_ = now;
    ++question_;
    return Action::kAsk;
  }
  if (late) {
    // The host did not run for a while: the page may well have answered meanwhile.
    asked_at_ = now;
    return Action::kNone;
  }
  if (now - *asked_at_ >= limit_) {
    ended_ = true;
    return Action::kEndPage;
  }
  return Action::kNone;
}

void ResponseWatch::on_answer(std::uint64_t number) {
  if (number == question_) asked_at_.reset();
}

void ResponseWatch::reset() {
  asked_at_.reset();
  last_tick_.reset();
  ended_ = false;
}

}  // namespace mirvo
