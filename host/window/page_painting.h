// Where the web process paints the page: on the graphics processor (WebKit's default) or on
// the main processor.
#pragma once

#include <gdk/gdk.h>

namespace mirvo {

// The environment variable with which WebKit's web process paints on the main processor.
inline constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// True when the GL of `display` is a software rasterizer: its EGL device says so.
bool display_gl_is_software(GdkDisplay* display);

// WebKit paints the page's layers through GL by default. When that GL is a software
// rasterizer, every "GPU" paint and its caches are emulated on the processor, which costs
// more time and memory than painting on the processor directly; so on such a display the
// web process is told to paint on the processor, unless the user has set the variable
// already. It must run before the first web process starts and before other threads read
// the environment, that is right after the toolkit is initialised.
void paint_on_cpu_when_gl_is_software(GdkDisplay* display);

}  // namespace mirvo
