// WindowConfig: the main window's built-in size and state, and its icon, fixed when the
// program is built.
#pragma once

#include <string_view>

namespace mirvo {

struct WindowConfig {
  std::string_view title = "Mirvo";
  int width = 1280;
  int height = 800;
  int min_width = 800;
  int min_height = 560;
  bool center = true;
  bool fullscreen = false;
};

// The main window of this build.
inline constexpr WindowConfig kWindowConfig{};

// The window icon: 32 x 32 pixels, 8-bit RGBA, row by row, 4096 bytes.
extern const std::string_view kWindowIconRgba;
inline constexpr int kWindowIconSize = 32;

}  // namespace mirvo
