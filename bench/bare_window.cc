// The baseline window for start-up and memory: a GTK window of the main window's size with
// a bare web view that shows a trivial page, and nothing else.
//
//   mirvo_bare_window                    stays open until closed or killed
//   mirvo_bare_window --exit-after-paint exits as soon as the page has drawn its first frame
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

#include "bench_util.h"

namespace {

constexpr const char* kTrivialPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Bare</title></head>"
    "<body><h1>Hello</h1><p>A trivial page.</p></body></html>";

}  // namespace

int main(int argc, char** argv) {
  const bool exit_after_paint = argc > 1 && std::strcmp(argv[1], "--exit-after-paint") == 0;
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "bare window: cannot open display\n");
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kTrivialPage, "about:blank");
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));

  if (exit_after_paint) {
    const bool painted = mirvo::bench::wait_for_first_frame(WEBKIT_WEB_VIEW(view));
    std::fflush(stdout);
    // Leave at once, as the measured program does: teardown is not part of start-up.
    _exit(painted ? 0 : 3);
  }
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_main();
  return 0;
}
