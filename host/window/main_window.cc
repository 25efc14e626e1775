#include "main_window.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include "bridge/host_commands.h"
#include "bridge_transport.h"
#include "scheme_handler.h"
#include "serving/resource_table.h"
#include "storage/data_dir.h"
#include "web_features.h"
#include "window_config.h"

namespace mirvo {
namespace {

// A new web context (transfer full) that keeps the web view's data in `data_dir`, when
// there is one, and serves the resource scheme.
WebKitWebContext* make_web_context(const std::optional<DataDir>& data_dir) {
  g_autoptr(WebKitWebsiteDataManager) manager =
      data_dir
          ? WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
                WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir->path().c_str(),
                "base-cache-directory", data_dir->path().c_str(), nullptr))
          : WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, nullptr));
  g_autoptr(WebKitWebContext) context = webkit_web_context_new_with_website_data_manager(manager);
  if (data_dir) {
    const std::string cookies = data_dir->file("cookies");
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
  }
  webkit_web_context_set_automation_allowed(context, FALSE);
  register_resource_scheme(context, ResourceTable::embedded());
  return static_cast<WebKitWebContext*>(g_steal_pointer(&context));
}

// WebKit decodes large pictures (the balloons are 1024 x 1536) away from the page's thread,
// and until such a decode ends every paint of the picture draws nothing: on a busy machine
// the balloons show as empty boxes for seconds, and the flying ones are decoded again at
// every size they are drawn at. Decoded where they are painted, each picture is decoded
// once and is there in the first frame that shows it.
void decode_large_images_when_painted(WebKitSettings* settings) {
  set_web_feature(settings, kLargeImageAsyncDecoding, false);
}

void apply_settings(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_enable_webaudio(settings, TRUE);
  webkit_settings_set_enable_page_cache(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, TRUE);
  // The host writes no log during a normal run, the page's console included.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  decode_large_images_when_painted(settings);
}

// The board's touch service leaves the page's touches alone while the window has the focus.
void follow_focus(GObject* window, GParamSpec* /*spec*/, gpointer opt_out) {
  static_cast<RightClickOptOut*>(opt_out)->set_active(gtk_window_is_active(GTK_WINDOW(window)));
}

void set_window_icon(GtkWindow* window) {
  if (kWindowIconRgba.size() != static_cast<size_t>(kWindowIconSize) * kWindowIconSize * 4) return;
  g_autoptr(GdkPixbuf) icon = gdk_pixbuf_new_from_data(
      reinterpret_cast<const guchar*>(kWindowIconRgba.data()), GDK_COLORSPACE_RGB, TRUE, 8,
      kWindowIconSize, kWindowIconSize, kWindowIconSize * 4, nullptr, nullptr);
  gtk_window_set_icon(window, icon);
}

}  // namespace

Result<std::unique_ptr<MainWindow>> MainWindow::create(GtkApplication* app,
                                                       const HostConfig& config) {
  using Outcome = Result<std::unique_ptr<MainWindow>>;
  // The one computation of the data directory: the web view, the state file and the shelf
  // all keep their files in this one.
  Result<std::optional<DataDir>> dir = prepare_app_data_dir(config.app_id);
  if (!dir.ok()) return dir.error();

  std::unique_ptr<MainWindow> self(new MainWindow());
  self->data_dir_ = std::move(dir.value());
  self->store_ = std::make_unique<StateStore>(self->data_dir_);
  self->shelf_ = std::make_unique<ClassShelf>(self->data_dir_);
  self->bridge_ = std::make_unique<CommandBridge>();

  const WindowConfig& wc = kWindowConfig;
  GtkWidget* window =
      app != nullptr ? gtk_application_window_new(app) : gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gwindow = GTK_WINDOW(window);
  const std::string title(wc.title);
  gtk_window_set_title(gwindow, title.c_str());
  gtk_window_set_default_size(gwindow, wc.width, wc.height);
  gtk_window_set_resizable(gwindow, TRUE);
  gtk_window_set_decorated(gwindow, TRUE);
  if (wc.center) gtk_window_set_position(gwindow, GTK_WIN_POS_CENTER);
  set_window_icon(gwindow);
  self->ops_ =
      std::make_unique<WindowOps>(gwindow, wc.fullscreen, std::string(config.product_name));
  // The school's folders are those of XDG_DATA_DIRS at start; the drives come and go.
  const SchoolFiles school_files(school_folders());
  add_host_commands(*self->bridge_, *self->store_, *self->shelf_, window_handlers(*self->ops_),
                    {find_sheet_reader()}, school_files);

  g_autoptr(WebKitWebContext) context = make_web_context(self->data_dir_);
  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  self->bound_ = std::make_unique<WindowBound>(gwindow, view);
  apply_settings(view);
  self->transport_ = std::make_unique<BridgeTransport>(gwindow, view, content, *self->bridge_);
  // The minimum inner size of the window is the web view's minimum size.
  gtk_widget_set_size_request(GTK_WIDGET(view), wc.min_width, wc.min_height);
  // Files dropped onto the window are swallowed: the page never sees them and the web view
  // does not navigate to them.
  gtk_drag_dest_unset(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  self->keeper_ =
      std::make_unique<PageKeeper>(gwindow, view, config.product_name, config.watch_page_answers);
  self->opt_out_ =
      std::make_unique<RightClickOptOut>(std::string(config.right_click_opt_out_folder), getpid());
  self->bound_->connect(window, {{"notify::is-active", G_CALLBACK(follow_focus)}},
                        self->opt_out_.get());
  self->product_name_ = config.product_name;
  self->school_watch_ = std::make_unique<SchoolWatch>(gwindow, view, school_files);

  const std::string origin(kResourceOrigin);
  webkit_web_view_load_uri(view, origin.c_str());
  gtk_widget_show_all(window);
  gtk_window_present(gwindow);
  return Outcome::success(std::move(self));
}

void MainWindow::open_class_file(std::string path) {
  if (window() == nullptr) return;
  opener_ = std::make_unique<ClassFileOpener>(window(), view(), product_name_, std::move(path));
}

MainWindow::~MainWindow() {
  opener_.reset();
  school_watch_.reset();
  // Destroying the window tells every object bound to it, which drop their connections.
  if (GtkWindow* open = window()) gtk_widget_destroy(GTK_WIDGET(open));
}

}  // namespace mirvo
