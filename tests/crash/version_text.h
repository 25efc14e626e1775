// The numbered state texts that the crash test's saver writes and its driver checks.
//
// Every version has its own length and its own body, both derived from the number in its first
// line, so a file that mixes two versions, or holds only the start of one, cannot pass
// `parse_version`.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace mirvo::crash {

inline constexpr std::string_view kAppId = "org.mirvo.CrashTest";

// The complete text of version `n` (n >= 1): a header line, a body of 100 to 500 KB and a
// closing line that repeats the number.
inline std::string version_text(long n) {
  constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789{}[]\":,";
  const size_t body_size = 100000 + static_cast<size_t>(n * 7919 % 400000);
  std::string text = "{\"version\":" + std::to_string(n) + ",\"body\":\"\n";
  text.reserve(text.size() + body_size + 32);
  for (size_t i = 0; i < body_size; ++i) {
    text += kAlphabet[(i * 31 + static_cast<size_t>(n) * 7) % kAlphabet.size()];
  }
  text += "\n\",\"end\":" + std::to_string(n) + "}";
  return text;
}

// The version number of `text` when it is exactly one complete version, else nothing.
inline std::optional<long> parse_version(std::string_view text) {
  constexpr std::string_view kHead = "{\"version\":";
  if (!text.starts_with(kHead)) {
    return std::nullopt;
  }
  std::string_view rest = text.substr(kHead.size());
  long n = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
  if (error != std::errc() || end == rest.data() || n < 1) {
    return std::nullopt;
  }
  if (text != version_text(n)) {
    return std::nullopt;
  }
  return n;
}

}  // namespace mirvo::crash
