#include "base/error.h"

#include <ostream>

#include <glib.h>

namespace mirvo {

std::string Error::describe() const {
  if (subject.empty()) {
    return text;
  }
  return subject + ": " + text;
}

std::ostream& operator<<(std::ostream& out, const Error& error) { return out << error.describe(); }

std::string os_error_text(int errnum) {
  // g_strerror is thread-safe, translated for the user's locale and always valid UTF-8, which
  // the page needs since the text travels back as a JSON string.
  std::string text = g_strerror(errnum);
  text += " (os error ";
  text += std::to_string(errnum);
  text += ')';
  return text;
}

Error os_error(std::string subject, int errnum) {
  return {std::move(subject), os_error_text(errnum)};
}

}  // namespace mirvo
