// HostConfig: the host's built-in configuration, fixed when the program is built.
#pragma once

#include <string_view>

#include "base/build_config.h"

namespace mirvo {

struct HostConfig {
  std::string_view product_name = "Mirvo";
  // Names the application data directory, the desktop entry and the window class.
  std::string_view app_id = kBuildAppId;
  // The opt-out folder of the touch service that some classroom boards run.
  std::string_view right_click_opt_out_folder = "/run/etap/right-click/disable";
  // Whether the host asks the page every few seconds if it still answers.
  bool watch_page_answers = true;
};

// The configuration of this build.
const HostConfig& host_config();

// The resource scheme and origin. The origin keys the page's local storage, so neither may
// change between versions.
inline constexpr std::string_view kResourceScheme = "mirvo";
inline constexpr std::string_view kResourceOrigin = "mirvo://localhost";

}  // namespace mirvo
