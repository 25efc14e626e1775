// ResourceTable: the page's files, compiled into the executable as Brotli streams.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace mirvo {

// One embedded file: its key ("/index.html", "/assets/balon12.webp") and its bytes as one
// Brotli stream. Nothing else is stored.
struct ResourceEntry {
  std::string_view key;
  std::string_view data;
};

// The generated table, sorted by key.
std::span<const ResourceEntry> embedded_resource_entries();

// Brotli-decodes `stream` into a buffer that grows as output arrives. Returns nothing when
// the stream is damaged, truncated, or followed by stray bytes.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::string_view stream);

class ResourceTable {
 public:
  // `entries` must be sorted by key and outlive the table.
  explicit ResourceTable(std::span<const ResourceEntry> entries) : entries_(entries) {}

  // The table compiled into this executable.
  static const ResourceTable& embedded();

  // The decoded bytes of `key` (exact, case-sensitive match), or nothing when the key is
  // absent or its stream does not decode. Nothing is cached: every call decodes anew.
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;

  std::span<const ResourceEntry> entries() const { return entries_; }

 private:
  std::span<const ResourceEntry> entries_;
};

}  // namespace mirvo
