// Error: what went wrong, and with which file or operation.
#pragma once

#include <iosfwd>
#include <string>

namespace mirvo {

struct Error {
  // The file's path or the operation's name, for diagnostics; the page is never told it.
  std::string subject;
  // The description the page gets, for instance "Permission denied (os error 13)".
  std::string text;

  // "subject: text", or the text alone when there is no subject.
  std::string describe() const;
};

std::ostream& operator<<(std::ostream& out, const Error& error);

// The operating system's description of `errnum` followed by " (os error N)".
std::string os_error_text(int errnum);

// The error `errnum` that the operating system reported for `subject`.
Error os_error(std::string subject, int errnum);

}  // namespace mirvo
