// Result<T>: a command's plain outcome, either a value or an error text.
//
// Host functions never throw across the bridge; they hand back one of these instead and the
// bridge turns the error text into the page's rejected promise.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace mirvo {

// The value of a command that has nothing to return ("null" to the page).
struct Nothing {
  bool operator==(const Nothing&) const = default;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  static Result success(T value) { return Result(std::move(value), {}); }
  static Result failure(std::string error) { return Result(std::nullopt, std::move(error)); }

  bool ok() const { return value_.has_value(); }
  const T& value() const { return *value_; }
  T& value() { return *value_; }
  const std::string& error() const { return error_; }

 private:
  Result(std::optional<T> value, std::string error)
      : value_(std::move(value)), error_(std::move(error)) {}

  std::optional<T> value_;
  std::string error_;
};

}  // namespace mirvo
