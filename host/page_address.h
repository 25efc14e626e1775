// Which addresses show the page: the one document that the web view may display.
#pragma once

#include <string_view>

namespace mirvo {

// Whether `uri` names the page itself: the resource origin with no path, with "/" or with
// "/index.html", and any query or fragment. Scheme and host are compared without regard to
// letter case; a port, a user name, another host or another path is something else.
bool is_page_uri(std::string_view uri);

// Whether `uri` is a blob address that the page made: "blob:" followed by the resource
// origin and a path.
bool is_page_blob_uri(std::string_view uri);

}  // namespace mirvo
