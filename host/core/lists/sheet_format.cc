#include "lists/sheet_format.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace mirvo {
namespace {

constexpr std::string_view kOle2Magic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::string_view kZipEntryMagic = "PK\x03\x04";
constexpr std::string_view kZipDirectoryMagic = "PK\x01\x02";
constexpr std::string_view kZipEndMagic = "PK\x05\x06";
constexpr std::string_view kOdsMimeType = "application/vnd.oasis.opendocument.spreadsheet";

uint32_t le(std::string_view bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) {
    value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// ODS puts an uncompressed "mimetype" entry first, so its text sits right after the first
// local header.
bool zip_is_ods(std::string_view bytes) {
  constexpr size_t kHeader = 30;
  if (bytes.size() < kHeader) return false;
  const uint32_t method = le(bytes, 8, 2);
  const size_t name_length = le(bytes, 26, 2);
  const size_t extra_length = le(bytes, 28, 2);
  const size_t data_length = le(bytes, 18, 4);
  if (method != 0 || bytes.substr(kHeader, name_length) != "mimetype") return false;
  const size_t data_at = kHeader + name_length + extra_length;
  return data_at <= bytes.size() && bytes.substr(data_at, data_length) == kOdsMimeType;
}

struct ZipEntry {
  std::string_view name;
  uint64_t unpacked_size;
};

// The entries listed in a zip's central directory (names are never compressed there, unlike
// the entries' contents); nothing when there is no readable directory, or when an entry's
// local header is missing or its packed data would reach past the end of the bytes. An
// entry's unpacked size is the larger of the two its headers declare: readers differ in
// which one they trust. They also differ in how they find the entries: by one of the end
// record's two counts (the entries on this disk, all entries), or by reading directory
// headers until the next one is missing, as orcus does. A directory where these disagree is
// no readable directory.
std::optional<std::vector<ZipEntry>> zip_directory(std::string_view bytes) {
  constexpr size_t kEndSize = 22;
  if (bytes.size() < kEndSize) return std::nullopt;
  // The end record is followed by a comment of at most 65535 bytes.
  const size_t lowest = bytes.size() > kEndSize + 0xFFFF ? bytes.size() - kEndSize - 0xFFFF : 0;
  size_t end = bytes.size() - kEndSize;
  while (bytes.substr(end, 4) != kZipEndMagic) {
    if (end == lowest) return std::nullopt;
    --end;
  }
  const size_t count = le(bytes, end + 10, 2);
  if (le(bytes, end + 8, 2) != count) return std::nullopt;
  size_t at = le(bytes, end + 16, 4);
  constexpr size_t kDirectoryHeader = 46;
  constexpr size_t kLocalHeader = 30;
  std::vector<ZipEntry> entries;
  while (at <= bytes.size() && bytes.substr(at, 4) == kZipDirectoryMagic) {
    if (bytes.size() - at < kDirectoryHeader) return std::nullopt;
    const uint64_t packed = le(bytes, at + 20, 4);
    const size_t name_length = le(bytes, at + 28, 2);
    const size_t local = le(bytes, at + 42, 4);
    if (local > bytes.size() || bytes.size() - local < kLocalHeader ||
        bytes.substr(local, 4) != kZipEntryMagic || packed > bytes.size() - local - kLocalHeader ||
        uint64_t{le(bytes, local + 18, 4)} > bytes.size() - local - kLocalHeader) {
      return std::nullopt;
    }
    entries.push_back({bytes.substr(at + kDirectoryHeader, name_length),
                       std::max<uint64_t>(le(bytes, at + 24, 4), le(bytes, local + 22, 4))});
    at += kDirectoryHeader + name_length + le(bytes, at + 30, 2) + le(bytes, at + 32, 2);
  }
  if (entries.size() != count) return std::nullopt;
  return entries;
}

bool zip_has_xl_folder(std::string_view bytes) {
  const std::optional<std::vector<ZipEntry>> entries = zip_directory(bytes);
  return entries && std::any_of(entries->begin(), entries->end(),
                                [](const ZipEntry& e) { return e.name.substr(0, 3) == "xl/"; });
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Where `tag` (lower case, such as "<table") next begins in `bytes` at or after `from` in any
// case, as a whole tag name; npos when nowhere.
size_t find_tag(std::string_view bytes, std::string_view tag, size_t from) {
  for (size_t at = bytes.find('<', from); at != std::string_view::npos;
       at = bytes.find('<', at + 1)) {
    if (bytes.size() - at <= tag.size()) return std::string_view::npos;
    bool same = true;
    for (size_t i = 1; i < tag.size() && same; ++i) same = lower(bytes[at + i]) == tag[i];
    const char after = bytes[at + tag.size()];
    if (same && (is_space(after) || after == '>' || after == '/')) return at;
  }
  return std::string_view::npos;
}

// A web page: its first thing a tag (a comment, a doctype or an element), and a table in it.
// Text that merely mentions a table further on (a CSV, say) begins with something else.
bool is_html(std::string_view bytes) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  size_t at = 0;
  for (;;) {
    while (at < bytes.size() && is_space(bytes[at])) ++at;
    if (bytes.substr(at, 4) != "<!--") break;
    const size_t end = bytes.find("-->", at + 4);
    if (end == std::string_view::npos) return false;
    at = end + 3;
  }
  if (at + 1 >= bytes.size() || bytes[at] != '<') return false;
  const char next = bytes[at + 1];
  const bool tag_start = next == '!' || next == '?' || (lower(next) >= 'a' && lower(next) <= 'z');
  return tag_start && find_tag(bytes, "<table", at) != std::string_view::npos;
}

std::string lower_extension(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  std::string ext(dot == std::string_view::npos ? std::string_view() : file_name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), lower);
  return ext;
}

}  // namespace

std::string_view sheet_format_name(SheetFormat format) {
  switch (format) {
    case SheetFormat::xls:
      return "xls";
    case SheetFormat::xlsx:
      return "xlsx";
    case SheetFormat::ods:
      return "ods";
    case SheetFormat::html:
      return "html";
  }
  return "";
}

std::optional<SheetFormat> sheet_format_named(std::string_view name) {
  for (SheetFormat f : {SheetFormat::xls, SheetFormat::xlsx, SheetFormat::ods, SheetFormat::html}) {
    if (sheet_format_name(f) == name) return f;
  }
  return std::nullopt;
}

std::optional<SheetFormat> detect_sheet_format(std::string_view bytes, std::string_view file_name) {
  if (bytes.substr(0, kOle2Magic.size()) == kOle2Magic) return SheetFormat::xls;
  if (bytes.substr(0, kZipEntryMagic.size()) != kZipEntryMagic) {
    return is_html(bytes) ? std::optional(SheetFormat::html) : std::nullopt;
  }
  const bool ods = zip_is_ods(bytes);
  const bool xlsx = zip_has_xl_folder(bytes);
  if (ods && xlsx) {
    return lower_extension(file_name) == "xlsx" ? SheetFormat::xlsx : SheetFormat::ods;
  }
  if (ods) return SheetFormat::ods;
  if (xlsx) return SheetFormat::xlsx;
  return std::nullopt;
}

std::optional<uint64_t> zip_unpacked_bytes(std::string_view bytes) {
  const std::optional<std::vector<ZipEntry>> entries = zip_directory(bytes);
  if (!entries) return std::nullopt;
  uint64_t total = 0;
  for (const ZipEntry& e : *entries) total += e.unpacked_size;
  return total;
}

}  // namespace mirvo
