#pragma once

#include <webkit2/webkit2.h>

namespace mirvo {

// The identifier of WebKit's background decoding of large pictures, which the window
// switches off (see main_window.cc).
inline constexpr const char* kLargeImageAsyncDecoding = "LargeImageAsyncDecoding";

// Switches the WebKit feature named `identifier` on or off in `settings`; a name that this
// WebKit does not know changes nothing.
void set_web_feature(WebKitSettings* settings, const char* identifier, bool enabled);

}  // namespace mirvo
