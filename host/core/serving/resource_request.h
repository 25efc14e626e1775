// Answering one request to the resource origin from the ResourceTable.
//
// Everything here is plain computation so that it can run on a worker thread and be tested
// without a web view.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "serving/resource_table.h"

namespace mirvo {

struct ResourceResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::uint8_t> body;
};

// The requested path of `uri`: the query and fragment cut off, the resource origin taken
// off the front (another origin gives an empty path), one trailing "/" dropped, the rest
// percent-decoded with invalid UTF-8 repaired to U+FFFD, an empty path made "index.html"
// and one leading "/" dropped.
std::string requested_path(std::string_view uri);

// The content type of `body` served for `path`: sniffed from the leading bytes (WebP, HTML)
// and otherwise decided by the path's extension, unknown endings giving text/html.
std::string content_type_for(const std::vector<std::uint8_t>& body, std::string_view path);

// The full answer to a request for `uri`: the first fallback key that exists and decodes is
// served with status 200; when none does, status 500 with a text/plain explanation.
ResourceResponse answer_request(const ResourceTable& table, std::string_view uri);

}  // namespace mirvo
