// Result<T>: an operation's plain outcome, either a value or an Error.
//
// Host functions never throw across the bridge; they hand back one of these instead and the
// bridge turns the error's text into the page's rejected promise. An Error becomes a failed
// Result of any type on its own, so a caller that cannot handle a failure passes it up with
// `return r.error();`, and a new one is `return Error{subject, text};`.
#pragma once

#include <stdexcept>
#include <utility>
#include <variant>

#include "base/error.h"

namespace mirvo {

// The value of an operation that has nothing to return ("null" to the page).
struct Nothing {
  bool operator==(const Nothing&) const = default;
};

// Thrown by Result::value() on a failure and by Result::error() on a success: reading the wrong
// side is a fault of the caller, never a quiet default.
class BadResultAccess : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
  // Implicit on purpose: the failure of any operation is the failure of its caller.
  Result(Error error) : outcome_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return outcome_.index() == 0; }

  const T& value() const {
    check_ok();
    return std::get<0>(outcome_);
  }
  T& value() {
    check_ok();
    return std::get<0>(outcome_);
  }
  const Error& error() const {
    if (ok()) {
      throw BadResultAccess("error() of a successful result");
    }
    return std::get<1>(outcome_);
  }

 private:
  template <size_t I, typename V>
  Result(std::in_place_index_t<I> index, V&& v) : outcome_(index, std::forward<V>(v)) {}

  void check_ok() const {
    if (!ok()) {
      throw BadResultAccess("value() of a failed result: " + std::get<1>(outcome_).describe());
    }
  }

  std::variant<T, Error> outcome_;
};

}  // namespace mirvo
