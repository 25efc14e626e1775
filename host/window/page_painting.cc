#include "page_painting.h"

#include <epoxy/egl.h>

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace mirvo {
namespace {

// The EGL display on the same native display as the toolkit's, or none.
EGLDisplay egl_display_of(GdkDisplay* display) {
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base")) return EGL_NO_DISPLAY;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) {
    return eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_KHR, gdk_x11_display_get_xdisplay(display),
                                    nullptr);
  }
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    return eglGetPlatformDisplayEXT(EGL_PLATFORM_WAYLAND_KHR,
                                    gdk_wayland_display_get_wl_display(display), nullptr);
  }
#endif
  return EGL_NO_DISPLAY;
}

}  // namespace

bool display_gl_is_software(GdkDisplay* display) {
  if (display == nullptr || !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_query")) {
    return false;
  }
  EGLDisplay egl = egl_display_of(display);
  if (egl == EGL_NO_DISPLAY) return false;
  EGLint major = 0;
  EGLint minor = 0;
  if (eglInitialize(egl, &major, &minor) == EGL_FALSE) return false;
  bool software = false;
  EGLAttrib device = 0;
  if (eglQueryDisplayAttribEXT(egl, EGL_DEVICE_EXT, &device) == EGL_TRUE && device != 0) {
    // EGL hands the device over as an attribute, an integer that holds its handle.
    auto* handle = reinterpret_cast<EGLDeviceEXT>(device);  // NOLINT(performance-no-int-to-ptr)
    const char* extensions = eglQueryDeviceStringEXT(handle, EGL_EXTENSIONS);
    software =
        extensions != nullptr && epoxy_extension_in_string(extensions, "EGL_MESA_device_software");
  }
  // WebKit initialises the same display again for itself when it needs it.
  eglTerminate(egl);
  return software;
}

void paint_on_cpu_when_gl_is_software(GdkDisplay* display) {
  if (g_getenv(kCpuPaintingVariable) != nullptr) return;
  if (display_gl_is_software(display)) g_setenv(kCpuPaintingVariable, "1", FALSE);
}

}  // namespace mirvo
