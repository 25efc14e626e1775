// ResponseWatch: notices a page that has stopped answering, without waiting for input.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace mirvo {

// The host asks the page a trivial question on every tick (every kTickInterval) and expects
// the answer before the next question. A question left unanswered for the hang limit means
// a page that is stuck: the host then ends its web process, and the page is loaded again
// under the same limit as any other end. A page that is only busy answers as soon as its
// current task is done, well within the limit.
//
// Time counts only while the host itself keeps up: when the ticks arrive far later than
// planned (the host was stopped, or the machine was starved), the wait for the answer
// starts again, since the answer may be sitting unread in the host's own queue.
class ResponseWatch {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kTickInterval{3000};

  // What the host does on a tick.
  enum class Action {
    kNone,     // wait: a question is out and its time has not run out
    kAsk,      // send a new question, numbered question()
    kEndPage,  // the page has not answered for the limit: end its web process, once
  };

  explicit ResponseWatch(Clock::duration limit) : limit_(limit) {}

  Action on_tick(Clock::time_point now);
  // The page answered question `number`; answers to earlier questions are ignored.
  void on_answer(std::uint64_t number);
  // The page is starting afresh (its web process ended): nothing is outstanding.
  void reset();

  // The number of the latest question.
  std::uint64_t question() const { return question_; }

 private:
  Clock::duration limit_;
  std::uint64_t question_ = 0;
  std::optional<Clock::time_point> asked_at_;
  std::optional<Clock::time_point> last_tick_;
  bool ended_ = false;
};

}  // namespace mirvo
