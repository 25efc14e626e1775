// The real main window and its web view: configuration, page serving and storage.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/host_config.h"
#include "harness.h"

namespace mirvo::testing {
namespace {

// Drives a live main window from two sides, through GTK calls on the window itself and through
// scripts run in its page. A script's return value comes back as JSON in a ScriptResult, so the
// tests assert `ok` before they read `value`. Most tests use the window the fixture holds. The
// storage test closes and reopens it, and the focus test puts a window with a different
// configuration in its place.
class WindowTest : public HostTest {};

TEST_F(WindowTest, OpensTitledAtItsSizeAndNotFullScreen) {
  // The GdkWindow queried below exists only once the widget is realized, and mapping guarantees
  // that.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window())); }));
  EXPECT_STREQ(gtk_window_get_title(window()), "Mirvo");
  int width = 0;
  int height = 0;
  gtk_window_get_size(window(), &width, &height);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 800);
  EXPECT_NE(gtk_window_get_icon(window()), nullptr);
  GtkRequisition minimum{};
  gtk_widget_get_preferred_size(GTK_WIDGET(window()), &minimum, nullptr);
  EXPECT_EQ(minimum.width, 800);
  EXPECT_EQ(minimum.height, 560);
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window()));
  EXPECT_FALSE(gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
  // The page must give the same answer as the GDK state just read. Scripts run as the body of an
  // async function, which is why `return await` works.
  const ScriptResult fs = js("return await __HOST__.isFullscreen();");
  ASSERT_TRUE(fs.ok) << fs.error;
  EXPECT_EQ(fs.value, false);
}

TEST_F(WindowTest, ServesThePageFromTheResourceOrigin) {
  const ScriptResult r =
      js("return {origin: location.origin, href: location.href, title: document.title,"
         " secure: window.isSecureContext, mode: typeof __HOST__};");
  ASSERT_TRUE(r.ok) << r.error;
  // No trailing slash: a URL with a custom scheme keeps an empty path, where http would turn it
  // into "/".
  EXPECT_EQ(r.value["href"], "mirvo://localhost");
  EXPECT_EQ(r.value["title"], "Mirvo");
  EXPECT_EQ(r.value["secure"], true);
  EXPECT_EQ(r.value["mode"], "object");
}

TEST_F(WindowTest, AnswersResourceRequestsWithTypesAndTheTwoHeaders) {
  struct Case {
    const char* path;
    const char* method;
    int status;
    const char* type;
  };
  // Paths resolve against the page's own address. The type tells a found file from the fallback:
  // an unknown name such as balon3.webp still gets 200, but with the HTML page. Names are
  // case-sensitive, a query or trailing slash is ignored, %2F counts as a slash, and POST is
  // answered like GET.
  const Case cases[] = {
      {"", "GET", 200, "text/html"},
      {"index.html?x=1#top", "GET", 200, "text/html"},
      {"assets/arkaplan.webp", "GET", 200, "image/webp"},
      {"assets/arkaplan.webp/", "GET", 200, "image/webp"},
      {"assets/balon24.webp", "POST", 200, "image/webp"},
      {"assets/balon3.webp", "GET", 200, "text/html"},
      {"kullanim.txt", "GET", 200, "text/html"},
      {"KULLANIM.txt", "GET", 200, "text/plain"},
      {"assets%2Fbalon1.webp", "GET", 200, "image/webp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    // The path is pasted into a single-quoted script string, so a table entry must not contain a
    // quote or backslash.
    const ScriptResult r =
        js(std::string("const res = await fetch('") + c.path + "', {method: '" + c.method +
           "'}); const body = await res.arrayBuffer();"
           " return {status: res.status, type: res.headers.get('content-type'),"
           " cors: res.headers.get('access-control-allow-origin'),"
           " cache: res.headers.get('cache-control'),"
           " csp: res.headers.get('content-security-policy'),"
           " size: body.byteLength};");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value["status"], c.status);
    EXPECT_EQ(r.value["type"], c.type);
    EXPECT_EQ(r.value["cors"], "mirvo://localhost");
    // `headers.get` gives null for an absent header, so these two checks mean the header was not
    // sent.
    EXPECT_TRUE(r.value["cache"].is_null());
    EXPECT_TRUE(r.value["csp"].is_null());
    EXPECT_GT(r.value["size"].get<int>(), 0);
  }
}

TEST_F(WindowTest, UsageTextIsServedWhole) {
  const ScriptResult r = js("return await (await fetch('KULLANIM.txt')).text();");
  ASSERT_TRUE(r.ok) << r.error;
  const std::string expected =
      read_file(std::string(getenv("MIRVO_SOURCE_DIR")) + "/page/KULLANIM.txt");
  // `text()` decodes as UTF-8 and drops a leading byte order mark, so the source file matches only
  // if it is valid UTF-8 without one.
  EXPECT_EQ(r.value.get<std::string>(), expected);
}

TEST_F(WindowTest, KeepsLocalStorageInTheDataDirectoryAcrossRuns) {
  // The dotless ı also shows that non-ASCII text survives being stored and read back.
  ASSERT_TRUE(js("localStorage.setItem('probe', 'kalıcı'); return true;").ok);
  close_window();
  open_window();
  const ScriptResult r = js("return localStorage.getItem('probe');");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, "kalıcı");
  EXPECT_TRUE(file_exists(app_dir()));
}

// A board's touch service leaves touches alone while its opt-out folder names a living
// program: the window keeps its file there exactly while it has the focus.
TEST_F(WindowTest, KeepsTheBoardsOptOutFileWhileItHasTheFocus) {
  close_window();
  const TempDir board("mirvo-board");
  ASSERT_FALSE(board.path().empty());
  HostConfig config = host_config();
  config.right_click_opt_out_folder = board.path();
  // The window runs inside the test process, so its file is named after this process's own ID:
  // process 4321 gives "4321".
  const std::string file = board.path() + "/" + std::to_string(getpid());
  auto created = MainWindow::create(nullptr, config);
  ASSERT_TRUE(created.ok()) << created.error();
  window_ = std::move(created.value());
  const auto has_focus = [&] { return gtk_window_is_active(window()) != FALSE; };
  gtk_window_present(window());
  ASSERT_TRUE(wait_until(has_focus, 10000)) << "the window gets the focus";
  // Focus and file are awaited separately, since the file may follow the focus change by a few
  // turns of the main loop.
  EXPECT_TRUE(wait_until([&] { return file_exists(file); }, 2000)) << file;
  EXPECT_EQ(std::filesystem::file_size(file), 0u);

  // Another window takes the focus, then gives it back.
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(other), 200, 100);
  gtk_widget_show(other);
  gtk_window_present(GTK_WINDOW(other));
  ASSERT_TRUE(wait_until([&] { return !has_focus(); }, 10000))
      << "the other window takes the focus";
  EXPECT_TRUE(wait_until([&] { return !file_exists(file); }, 2000)) << "gone without the focus";
  gtk_widget_destroy(other);
  gtk_window_present(window());
  ASSERT_TRUE(wait_until(has_focus, 10000));
  EXPECT_TRUE(wait_until([&] { return file_exists(file); }, 2000)) << "back with the focus";

  // `window_` belongs to the fixture and would outlive the local `board`, so it is closed while
  // the folder still exists.
  close_window();
  // No wait here, unlike after a focus change: the file must be gone by the time `close_window`
  // returns.
  EXPECT_FALSE(file_exists(file)) << "gone when the window closes";
  EXPECT_TRUE(std::filesystem::is_empty(board.path())) << "nothing else is written there";
}

}  // namespace
}  // namespace mirvo::testing
