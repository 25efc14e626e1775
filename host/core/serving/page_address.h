// Which addresses show the page: the one document that the web view may display.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirvo {

// Whether `uri` is of the resource origin: its scheme and host, compared without regard to
// letter case, with no user name and no port. Every "is this ours?" question of the host is
// answered here.
bool is_origin_uri(std::string_view uri);

// The path of `uri`, still percent-encoded and without query or fragment, when `uri` is of
// the resource origin; nothing otherwise.
std::optional<std::string> origin_path(std::string_view uri);

// Whether `uri` names the page itself: the resource origin with no path, with "/" or with
// "/index.html", and any query or fragment. Scheme and host are compared without regard to
// letter case; a port, a user name, another host or another path is something else.
bool is_page_uri(std::string_view uri);

// Whether `uri` is a blob address that the page made: "blob:" followed by the resource
// origin and a path.
bool is_page_blob_uri(std::string_view uri);

}  // namespace mirvo
