#include "page_address.h"

#include <glib.h>

#include <array>
#include <memory>
#include <string>

#include "host_config.h"

namespace mirvo {
namespace {

struct GUriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriDeleter>;

bool same_ignoring_case(const char* text, std::string_view expected) {
  return text != nullptr && g_ascii_strncasecmp(text, expected.data(), expected.size()) == 0 &&
         text[expected.size()] == '\0';
}

}  // namespace

bool is_page_uri(std::string_view uri) {
  const std::string text(uri);
  // Percent escapes in the path are decoded, so an encoded spelling of the page's path
  // counts as the page, just as the resource handler serves it.
  GUriPtr parsed(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return false;
  if (!same_ignoring_case(g_uri_get_scheme(parsed.get()), kResourceScheme)) return false;
  constexpr std::string_view kHost = kResourceOrigin.substr(kResourceScheme.size() + 3);
  if (!same_ignoring_case(g_uri_get_host(parsed.get()), kHost)) return false;
  if (g_uri_get_userinfo(parsed.get()) != nullptr || g_uri_get_port(parsed.get()) != -1) {
    return false;
  }
  static constexpr std::array<std::string_view, 3> kPagePaths = {"", "/", "/index.html"};
  const std::string_view path(g_uri_get_path(parsed.get()));
  for (std::string_view page_path : kPagePaths) {
    if (path == page_path) return true;
  }
  return false;
}

}  // namespace mirvo
