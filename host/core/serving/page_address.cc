#include "serving/page_address.h"

#include <glib.h>

#include <array>
#include <memory>
#include <string>

#include "base/host_config.h"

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

// Parses `uri` and keeps it only when it is of the resource origin: its scheme and host
// (without regard to letter case), no user name and no port.
// With `flags` of G_URI_FLAGS_NONE, percent escapes in the path are decoded.
GUriPtr parse_origin_uri(std::string_view uri, GUriFlags flags) {
  const std::string text(uri);
  GUriPtr parsed(g_uri_parse(text.c_str(), flags, nullptr));
  if (!parsed) return nullptr;
  constexpr std::string_view kHost = kResourceOrigin.substr(kResourceScheme.size() + 3);
  if (!same_ignoring_case(g_uri_get_scheme(parsed.get()), kResourceScheme) ||
      !same_ignoring_case(g_uri_get_host(parsed.get()), kHost) ||
      g_uri_get_userinfo(parsed.get()) != nullptr || g_uri_get_port(parsed.get()) != -1) {
    return nullptr;
  }
  return parsed;
}

}  // namespace

bool is_origin_uri(std::string_view uri) {
  return parse_origin_uri(uri, G_URI_FLAGS_ENCODED) != nullptr;
}

std::optional<std::string> origin_path(std::string_view uri) {
  const GUriPtr parsed = parse_origin_uri(uri, G_URI_FLAGS_ENCODED);
  if (!parsed) return std::nullopt;
  return std::string(g_uri_get_path(parsed.get()));
}

bool is_page_uri(std::string_view uri) {
  // Percent escapes in the path are decoded, so an encoded spelling of the page's path
  // counts as the page, just as the resource handler serves it.
  const GUriPtr parsed = parse_origin_uri(uri, G_URI_FLAGS_NONE);
  if (!parsed) return false;
  static constexpr std::array<std::string_view, 3> kPagePaths = {"", "/", "/index.html"};
  const std::string_view path(g_uri_get_path(parsed.get()));
  for (std::string_view page_path : kPagePaths) {
    if (path == page_path) return true;
  }
  return false;
}

bool is_page_blob_uri(std::string_view uri) {
  constexpr std::string_view kBlob = "blob:";
  if (!uri.starts_with(kBlob)) return false;
  const GUriPtr parsed = parse_origin_uri(uri.substr(kBlob.size()), G_URI_FLAGS_NONE);
  return parsed && std::string_view(g_uri_get_path(parsed.get())).size() > 1;
}

}  // namespace mirvo
