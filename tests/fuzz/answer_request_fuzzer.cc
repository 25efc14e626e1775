// Requests to the resource origin with arbitrary addresses, answered from two tables: the one
// compiled into the program, and a small one without the page and with a damaged stream.
// For every address: the content type is set; a 200 answer's body is byte for byte one of the
// table's files, and the very file the path names when the table has it and it decodes; any
// other answer is a 500 in plain text that carries none of the table's files.
#include <brotli/encode.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "serving/resource_request.h"
#include "serving/resource_table.h"

namespace {

using mirvo::ResourceEntry;
using mirvo::ResourceTable;

using Bytes = std::vector<std::uint8_t>;

std::string compress(std::string_view text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
  size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                        text.size(), reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// A table of its own: no index.html to fall back on, a folder page, a page by its name
// without ".html", a file whose stream is damaged, and one that is empty.
struct SmallTable {
  std::vector<std::string> streams = {compress("plain text"), "not brotli at all",
                                      compress("<p>in a folder</p>"), compress(""),
                                      compress("<!DOCTYPE html><title>x</title>")};
  std::vector<ResourceEntry> entries = {
      {"/a.txt", streams[0]},      {"/broken.png", streams[1]}, {"/dir/index.html", streams[2]},
      {"/empty.json", streams[3]}, {"/page.html", streams[4]},
  };
  ResourceTable table{entries};
};

// Every file of `table` that decodes, by key.
std::vector<std::pair<std::string, Bytes>> decoded_files(const ResourceTable& table) {
  std::vector<std::pair<std::string, Bytes>> files;
  for (const ResourceEntry& entry : table.entries()) {
    if (std::optional<Bytes> bytes = table.lookup(entry.key)) {
      files.emplace_back(std::string(entry.key), std::move(*bytes));
    }
  }
  return files;
}

void check(const ResourceTable& table, const std::vector<std::pair<std::string, Bytes>>& files,
           std::string_view uri) {
  const mirvo::ResourceResponse response = mirvo::answer_request(table, uri);
  MIRVO_FUZZ_CHECK(!response.content_type.empty(), "every answer has a content type");
  const std::string path = mirvo::requested_path(uri);
  const std::string named = path.starts_with('/') ? path : "/" + path;
  if (response.status == 200) {
    bool from_table = false;
    for (const auto& [key, bytes] : files) {
      from_table = from_table || bytes == response.body;
      if (key == named) {
        MIRVO_FUZZ_CHECK(bytes == response.body, "the file the path names is served whole");
      }
    }
    MIRVO_FUZZ_CHECK(from_table, "a served body is one of the table's files");
    return;
  }
  MIRVO_FUZZ_CHECK(response.status == 500, "an answer is 200 or 500");
  MIRVO_FUZZ_CHECK(response.content_type == "text/plain", "a failure is plain text");
  for (const auto& [key, bytes] : files) {
    MIRVO_FUZZ_CHECK(key != named, "a path the table has is never a failure");
    MIRVO_FUZZ_CHECK(bytes.empty() || bytes != response.body, "a failure carries no file");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const ResourceTable& embedded = ResourceTable::embedded();
  static const std::vector<std::pair<std::string, Bytes>> embedded_files = decoded_files(embedded);
  static const SmallTable small;
  static const std::vector<std::pair<std::string, Bytes>> small_files = decoded_files(small.table);
  const std::string_view uri(reinterpret_cast<const char*>(data), size);
  check(embedded, embedded_files, uri);
  check(small.table, small_files, uri);
  return 0;
}
