#include "app.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "base/host_config.h"
#include "main_window.h"
#include "page_painting.h"

namespace mirvo {
namespace {

struct AppState {
  const HostConfig* config;
  std::unique_ptr<MainWindow> window;
  int status = 0;
};

// Opens the main window, once.
void open_window(GtkApplication* app, AppState* state) {
  if (state->window) return;
  Result<std::unique_ptr<MainWindow>> window = MainWindow::create(app, *state->config);
  if (!window.ok()) {
    std::fprintf(stderr, "Mirvo: setting up the application failed: %s\n",
                 window.error().describe().c_str());
    state->status = kStartupFailureStatus;
    g_application_quit(G_APPLICATION(app));
    return;
  }
  state->window = std::move(window.value());
}

void on_activate(GtkApplication* app, gpointer user_data) {
  open_window(app, static_cast<AppState*>(user_data));
}

// A start with files (a double-click on a class file, or Open With on a class list): the
// window opens as usual and the first file is loaded into it, a class list into the page's
// preview; any further files are ignored.
void on_open(GApplication* app, GFile** files, gint n_files, const gchar* /*hint*/,
             gpointer user_data) {
  auto* state = static_cast<AppState*>(user_data);
  open_window(GTK_APPLICATION(app), state);
  if (!state->window || n_files < 1) return;
  // The desktop entry passes a local path (%f); anything else is named by its address, which
  // cannot be read and so is reported as a file that cannot be opened.
  g_autofree char* path = g_file_get_path(files[0]);
  if (path == nullptr) path = g_file_get_uri(files[0]);
  state->window->open_class_file(path);
}

}  // namespace

bool prepare_process(int* argc, char*** argv) {
  const HostConfig& config = host_config();
  // The program name becomes the window's class, which the desktop entry names.
  const std::string app_id(config.app_id);
  g_set_prgname(app_id.c_str());
  g_set_application_name(std::string(config.product_name).c_str());
  if (!gtk_init_check(argc, argv)) return false;
  // The toolkit derives a capitalised class at initialisation; the desktop entry's
  // StartupWMClass is the application identifier exactly.
  gdk_set_program_class(app_id.c_str());
  paint_on_cpu_when_gl_is_software(gdk_display_get_default());
  return true;
}

int run(int argc, char** argv) {
  const HostConfig& config = host_config();
  // The toolkit takes its own options (such as --display) out of the arguments first.
  if (!prepare_process(&argc, &argv)) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "Mirvo: failed to initialize the GTK backend: cannot open display: %s\n",
                 display != nullptr && *display != '\0' ? display : "(none)");
    return kStartupFailureStatus;
  }

  // No application id: the toolkit then never looks for an instance that is already
  // running, so a second start opens a second, independent window, also with a file.
  g_autoptr(GtkApplication) app = gtk_application_new(
      nullptr,
      static_cast<GApplicationFlags>(G_APPLICATION_NON_UNIQUE | G_APPLICATION_HANDLES_OPEN));
  g_autoptr(GError) error = nullptr;
  if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
    std::fprintf(stderr, "Mirvo: failed to initialize the GTK backend: %s\n",
                 error != nullptr ? error->message : "cannot register the application");
    return kStartupFailureStatus;
  }

  AppState state{&config, nullptr, 0};
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &state);
  g_signal_connect(app, "open", G_CALLBACK(on_open), &state);
  const int loop_status = g_application_run(G_APPLICATION(app), argc, argv);
  state.window.reset();
  return state.status != 0 ? state.status : loop_status;
}

}  // namespace mirvo
