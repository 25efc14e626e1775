// Requests to the resource origin with arbitrary addresses, answered from two tables: one with
// the keys of the table compiled into the program, and a small one without the page and with
// a damaged stream. For every address: the content type is set; a 200 answer's body is byte
// for byte one of the table's files, and the very file the path names when the table has it
// and it decodes; any other answer is a 500 in plain text that carries none of the table's
// files.
//
// The address only chooses which key is served; what a key's stream decodes to does not
// depend on it. So the compiled-in table is decoded once, at start, where every one of its
// files must be served whole under its own address; the inputs then go to a table with the
// same keys whose files are short stand-ins (each one's first bytes, which decide its
// content type, and its key). Decoding the 200 KB page for every input would cost most of the
// run.
#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/host_config.h"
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

// The compiled-in table's keys, each with a short file of its own.
struct StandInTable {
  std::vector<std::string> keys;
  std::vector<std::string> streams;
  std::vector<ResourceEntry> entries;
  std::optional<ResourceTable> table;
};

[[noreturn]] void fail_at_start(const std::string& key, const char* what) {
  std::fprintf(stderr, "answer_request: %s: %s\n", key.c_str(), what);
  std::abort();
}

// Checks that every file of the compiled-in table decodes and is served whole under its own
// address, and builds the table that the inputs are answered from.
void make_stand_in(StandInTable& out) {
  const ResourceTable& embedded = ResourceTable::embedded();
  for (const ResourceEntry& entry : embedded.entries()) {
    const std::string key(entry.key);
    const std::optional<Bytes> decoded = embedded.lookup(key);
    if (!decoded) fail_at_start(key, "does not decode");
    const Bytes& bytes = *decoded;
    g_autofree char* escaped = g_uri_escape_string(key.c_str(), "/", FALSE);
    const std::string uri = std::string(mirvo::kResourceOrigin) + escaped;
    const mirvo::ResourceResponse response = mirvo::answer_request(embedded, uri);
    if (response.status != 200 || response.body != bytes) {
      fail_at_start(key, "not served whole under its own address");
    }
    // The first bytes decide the content type; an HTML file keeps only whole characters, as
    // the answer repairs them.
    std::string first(reinterpret_cast<const char*>(bytes.data()),
                      std::min<size_t>(bytes.size(), 64));
    if (key.ends_with(".html")) {
      const char* end = nullptr;
      g_utf8_validate_len(first.data(), first.size(), &end);
      first.resize(static_cast<size_t>(end - first.data()));
    }
    std::string stand_in = first;
    stand_in += '\n';
    stand_in += key;
    const Bytes stand_in_bytes(stand_in.begin(), stand_in.end());
    if (mirvo::content_type_for(stand_in_bytes, key) != mirvo::content_type_for(bytes, key)) {
      fail_at_start(key, "its stand-in has another content type");
    }
    out.keys.push_back(key);
    out.streams.push_back(compress(stand_in));
  }
  if (out.keys.empty()) fail_at_start("(the table)", "has no files");
  for (size_t i = 0; i < out.keys.size(); ++i) out.entries.push_back({out.keys[i], out.streams[i]});
  out.table.emplace(out.entries);
}

struct Tables {
  StandInTable embedded;
  std::vector<std::pair<std::string, Bytes>> embedded_files;
  SmallTable small;
  std::vector<std::pair<std::string, Bytes>> small_files;
};

Tables* tables = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tables = new Tables;
  make_stand_in(tables->embedded);
  tables->embedded_files = decoded_files(*tables->embedded.table);
  tables->small_files = decoded_files(tables->small.table);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view uri(reinterpret_cast<const char*>(data), size);
  check(*tables->embedded.table, tables->embedded_files, uri);
  check(tables->small.table, tables->small_files, uri);
  return 0;
}
