/*
 * Turns a requested address into table keys, looks them up in turn and labels the bytes found with
 * a content type. answer_request drives it all: requested_path gives a decoded path without its
 * leading slash, key_for puts the slash back for the lookup, and content_type_for judges the body
 * before it trusts the extension. No state is kept between requests; each answer owns its own copy
 * of the bytes.
 */
#include "serving/resource_request.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <optional>

#include "base/gobject_ptr.h"
#include "serving/page_address.h"

namespace mirvo {
namespace {

// Percent-decodes `text`. Bytes that do not form valid UTF-8 become U+FFFD. A malformed
// escape ("%zz") leaves the text as it was, so such a path simply finds no entry.
std::string percent_decode(std::string_view text) {
  std::string raw(text);
  g_autoptr(GBytes) bytes =
      g_uri_unescape_bytes(raw.c_str(), static_cast<gssize>(raw.size()), nullptr, nullptr);
  if (bytes != nullptr) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // GBytes may give a null pointer when it is empty, which assign must not be handed.
    raw.assign(data == nullptr ? "" : data, size);
  }
  g_autofree char* valid = g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size()));
  return valid != nullptr ? std::string(valid) : std::string();
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // The casts matter: std::tolower is undefined for negative values, which a plain char holds
    // for non-ASCII bytes where char is signed.
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// Whether the body opens like an HTML document: after leading white space, one of the
// usual markers directly followed by ">" or a space.
bool looks_like_html(const std::vector<std::uint8_t>& body) {
  std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  static constexpr std::array<std::string_view, 16> kMarkers = {
      "<!DOCTYPE HTML", "<HTML", "<HEAD",  "<SCRIPT", "<IFRAME", "<H1",   "<DIV", "<FONT",
      "<TABLE",         "<A",    "<STYLE", "<TITLE",  "<B",      "<BODY", "<BR",  "<P"};
  for (std::string_view marker : kMarkers) {
    // The size test comes first so that the character after the marker exists. That character
    // keeps "<button>" from matching "<B"; "<svg>" matches no marker and is left to the extension.
    if (starts_with_ignoring_case(text, marker) && text.size() > marker.size() &&
        (text[marker.size()] == '>' || text[marker.size()] == ' ')) {
      return true;
    }
  }
  return false;
}

std::string type_from_extension(std::string_view path) {
  // The last dot of the whole path counts, so "a.b/c" has the ending "b/c", which is not in the
  // list and gives text/html.
  const size_t dot = path.rfind('.');
  std::string ext(dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes = {{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"txt", "text/plain"},
      {"css", "text/css"},
      {"js", "text/javascript"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"webp", "image/webp"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"ico", "image/x-icon"},
  }};
  for (const auto& [known, type] : kTypes) {
    if (ext == known) return std::string(type);
  }
  return "text/html";
}

// The lookup key of a candidate path: one "/" in front unless it already has one.
std::string key_for(std::string_view candidate) {
  // Keys in the table start with "/", while requested_path normally hands over paths without it:
  // "index.html" becomes "/index.html".
  return candidate.starts_with('/') ? std::string(candidate) : "/" + std::string(candidate);
}

}  // namespace

std::string requested_path(std::string_view uri) {
  const std::string whole = origin_path(uri).value_or("");
  std::string_view path(whole);
  // Cut before decoding, so only a literal slash goes: "/a/" ends as "a", but "/a%2F" ends as
  // "a/".
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::string content_type_for(const std::vector<std::uint8_t>& body, std::string_view path) {
  // A WebP file has its "WEBP" tag in bytes 8 to 11, so a shorter body cannot be one.
  if (body.size() >= 12 &&
      std::string_view(reinterpret_cast<const char*>(body.data()) + 8, 4) == "WEBP") {
    return "image/webp";
  }
  // Content goes before the ending: a "notes.txt" that opens with "<p>" is served as text/html.
  if (looks_like_html(body)) return "text/html";
  return type_from_extension(path);
}

ResourceResponse answer_request(const ResourceTable& table, std::string_view uri) {
  const std::string path = requested_path(uri);
  // "a/b" tries "/a/b", "/a/b.html", "/a/b/index.html" and then "/index.html". The failure below
  // is therefore reached only when the index page cannot be had either.
  const std::array<std::string, 4> candidates = {path, path + ".html", path + "/index.html",
                                                 "index.html"};
  for (const std::string& candidate : candidates) {
    const std::string key = key_for(candidate);
    std::optional<std::vector<std::uint8_t>> bytes = table.lookup(key);
    // An entry that does not decode looks the same as an absent one, so the next candidate gets
    // its turn.
    if (!bytes) continue;
    ResourceResponse response;
    if (key.ends_with(".html")) {
      g_autofree char* valid = g_utf8_make_valid(reinterpret_cast<const char*>(bytes->data()),
                                                 static_cast<gssize>(bytes->size()));
      std::string_view text(valid);
      // Copied while `valid` still owns the text; the body may grow, as each U+FFFD takes three
      // bytes.
      bytes->assign(text.begin(), text.end());
    }
    // Uses the requested path, not the key that matched. When "x.png" falls back to "/index.html",
    // it is the HTML markers in the body that make it text/html.
    response.content_type = content_type_for(*bytes, path);
    response.body = std::move(*bytes);
    return response;
  }
  ResourceResponse failure;
  failure.status = 500;
  failure.content_type = "text/plain";
  const std::string message = "asset not found: " + path;
  failure.body.assign(message.begin(), message.end());
  return failure;
}

}  // namespace mirvo
