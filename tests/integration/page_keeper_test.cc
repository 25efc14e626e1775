// The page stays alive and alone in the real window: a killed or hung web process brings the
// page back with its roster, three ends in a minute give a message box, and every way of
// navigating elsewhere or opening a window is refused.
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/gobject_ptr.h"
#include "harness.h"
#include "page_keeper.h"

namespace mirvo::testing {
namespace {

// A web server on the loopback interface that counts every request it receives. A refused
// navigation must never reach it; an allowed one would load its page without fault, so the
// navigation tests cannot pass just because the target was unreachable.
class ElsewhereServer {
 public:
  ElsewhereServer() : server_(soup_server_new(nullptr, nullptr)) {
    soup_server_add_handler(server_.get(), nullptr, on_request, this, nullptr);
    g_autoptr(GError) error = nullptr;
    if (!soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      ADD_FAILURE() << "cannot listen: " << (error != nullptr ? error->message : "?");
      return;
    }
    GSList* uris = soup_server_get_uris(server_.get());
    if (uris != nullptr) {
      g_autofree char* text = g_uri_to_string(static_cast<GUri*>(uris->data));
      base_ = text;  // "http://127.0.0.1:PORT/"
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }

  std::string url(const std::string& path) const { return base_ + path; }
  int requests() const { return requests_; }

 private:
  static void on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                         gpointer self) {
    auto* server = static_cast<ElsewhereServer*>(self);
    ++server->requests_;
    if (std::string(path) == "/redirect") {
      soup_server_message_set_redirect(message, SOUP_STATUS_FOUND, server->url("page").c_str());
      return;
    }
    static const char kBody[] = "<!DOCTYPE html><title>Elsewhere</title><p>elsewhere</p>";
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, kBody,
                                     sizeof(kBody) - 1);
  }

  GObjectPtr<SoupServer> server_;
  std::string base_;
  int requests_ = 0;
};

class PageKeeperTest : public HostTest {
 protected:
  // Times the first start of the window and its page, the baseline for how long the page may
  // take to come back on a busy machine.
  void SetUp() override {
    const auto started = std::chrono::steady_clock::now();
    HostTest::SetUp();
    first_load_ms_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - started)
                         .count();
  }

  // Script with a short timeout: while the web process is dead or hung, calls do not come
  // back and must not hold up the polling.
  ScriptResult quick(const std::string& body) { return run_script(view(), body, 1500); }

  // Types a class in through the page's own handlers.
  void enter_class(int students) {
    const ScriptResult r =
        js("el('className').value = '4-B'; el('className').dispatchEvent(new Event('input', "
           "{bubbles: true}));"
           "for (let i = 1; i <= " +
           std::to_string(students) +
           "; i++) {"
           "  el('studentName').value = 'Öğrenci ' + i;"
           "  el('studentName').dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: "
           "true}));"
           "}"
           "return document.querySelectorAll('#students .student').length;");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.value, students);
    // The state file holds the whole class before anything is killed.
    ASSERT_TRUE(wait_until([&] {
      return read_file(state_file()).find("Öğrenci " + std::to_string(students)) !=
             std::string::npos;
    }));
  }

  // Marks the document, then lets the page run into an endless loop half a second later;
  // returns the time of the call.
  std::chrono::steady_clock::time_point start_endless_loop() {
    mark_document();
    const ScriptResult loop = js("setTimeout(() => { for (;;) {} }, 500); return true;");
    EXPECT_TRUE(loop.ok) << loop.error;
    return std::chrono::steady_clock::now();
  }

  // Marks the document now shown, so that a new document can be told from it.
  void mark_document() { ASSERT_TRUE(js("window.__oldDocument = true; return true;").ok); }

  // The roster as the setup panel of a new document shows it, or null while the page is not
  // there or is still the marked document.
  nlohmann::json shown_roster() {
    const ScriptResult r = quick(
        "if (window.__oldDocument || document.readyState !== 'complete' || typeof state !== "
        "'object') return null;"
        "return {className: el('className').value,"
        " rows: [...document.querySelectorAll('#students .student strong')].map(s => "
        "s.textContent)};");
    return r.ok ? r.value : nlohmann::json();
  }

  // Waits until a new document of the page shows `roster`.
  bool wait_page_back(const nlohmann::json& roster, int timeout_ms) {
    return wait_until([&] { return shown_roster() == roster; }, timeout_ms);
  }

  // Kills the page's web process as the out-of-memory killer would.
  void kill_web_process() {
    mark_document();
    const pid_t web = test_support::youngest_web_process(getpid());
    ASSERT_NE(web, 0) << "the web process is a descendant of this process";
    kill(web, SIGKILL);
  }

  // Clicks with the real pointer (XTest) at the centre of the element `id`.
  void pointer_click(const std::string& id) {
    const ScriptResult r =
        js("const b = el('" + id +
           "').getBoundingClientRect();"
           " return [Math.round(b.left + b.width / 2), Math.round(b.top + b.height / 2)];");
    ASSERT_TRUE(r.ok) << r.error;
    pointer_click_at(r.value[0].get<int>(), r.value[1].get<int>());
  }

  // Clicks with the real pointer at a point of the view, given in page pixels.
  void pointer_click_at(int page_x, int page_y) {
    int x = 0;
    int y = 0;
    GtkWidget* toplevel = GTK_WIDGET(window());
    ASSERT_TRUE(
        gtk_widget_translate_coordinates(GTK_WIDGET(view()), toplevel, page_x, page_y, &x, &y));
    int ox = 0;
    int oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &ox, &oy);
    // No --sync: xdotool would wait for ever when the pointer is already there.
    EXPECT_EQ(test_support::run_xdotool({"mousemove", std::to_string(ox + x),
                                         std::to_string(oy + y), "sleep", "0.1", "click", "1"}),
              "");
  }

  long first_load_ms_ = 0;

  // The number of loads the view starts from now on.
  int* count_load_starts() {
    auto* count = new int(0);
    g_signal_connect_data(
        view(), "load-changed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
          if (event == WEBKIT_LOAD_STARTED) ++*static_cast<int*>(data);
        }),
        count, [](gpointer data, GClosure*) { delete static_cast<int*>(data); },
        static_cast<GConnectFlags>(0));
    return count;
  }
};

const nlohmann::json kRosterOf(int students) {
  nlohmann::json rows = nlohmann::json::array();
  for (int i = 1; i <= students; ++i) {
    rows.push_back(std::to_string(i) + ". Öğrenci " + std::to_string(i));
  }
  return {{"className", "4-B"}, {"rows", rows}};
}

// --- A dead web process --------------------------------------------------------------------

TEST_F(PageKeeperTest, KilledWebProcessBringsThePageBackWithItsRosterAndItAnswersClicks) {
  enter_class(16);
  const nlohmann::json roster = kRosterOf(16);
  ASSERT_EQ(shown_roster(), roster);

  const auto killed_at = std::chrono::steady_clock::now();
  kill_web_process();
  // Within 3 s; on a machine so busy that the first start took longer than 1.5 s, within
  // twice the first start of this run.
  const long limit_ms = std::max(3000L, 2 * first_load_ms_);
  ASSERT_TRUE(wait_page_back(roster, static_cast<int>(limit_ms)))
      << "within " << limit_ms
      << " ms the page is back with the same roster; shown: " << shown_roster().dump();
  const auto back_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - killed_at)
                           .count();
  std::cout << "page back " << back_ms << " ms after the kill; the first start took "
            << first_load_ms_ << " ms" << std::endl;
  EXPECT_STREQ(webkit_web_view_get_uri(view()), "mirvo://localhost");
  EXPECT_TRUE(message_box_texts(window()).empty()) << "a reload is not an error";

  // The board answers the real pointer: "▶ Başlat" opens the waiting area.
  pointer_click("startBtn");
  const bool started = wait_until([&] {
    const ScriptResult r = quick(
        "return el('setup').classList.contains('hidden') &&"
        " document.querySelectorAll('#waiting .balloon').length === 16;");
    return r.ok && r.value == true;
  });
  EXPECT_TRUE(started) << "a click on the start button after the reload starts the activity";
}

TEST_F(PageKeeperTest, ThreeEndsWithinAMinuteShowTheMessageBoxAndStopReloading) {
  enter_class(3);
  const nlohmann::json roster = kRosterOf(3);
  for (int end = 1; end <= 2; ++end) {
    SCOPED_TRACE("end " + std::to_string(end));
    kill_web_process();
    ASSERT_TRUE(wait_page_back(roster, 20000));
    EXPECT_TRUE(message_box_texts(window()).empty());
  }

  int* loads = count_load_starts();
  kill_web_process();
  ASSERT_TRUE(wait_until([&] { return !message_box_texts(window()).empty(); }, 5000))
      << "the third end within a minute shows a message box";
  spin(1500);
  const std::vector<std::string> texts = message_box_texts(window());
  ASSERT_EQ(texts.size(), 1u) << "exactly one message box";
  EXPECT_EQ(texts[0], PageKeeper::gave_up_text());
  EXPECT_EQ(texts[0],
            "Mirvo'nun sayfası beklenmedik biçimde kapandı. Lütfen Mirvo'yu yeniden başlatın.");
  GtkWindow* box = other_toplevels(window()).back();
  EXPECT_STREQ(gtk_window_get_title(box), "Mirvo");
  EXPECT_EQ(*loads, 0) << "no reload after giving up";
  EXPECT_NE(window(), nullptr) << "the main window stays open";
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window())));
}

TEST_F(PageKeeperTest, ClosingTheWindowIsNotAnEnd) {
  enter_class(1);
  // As the user closes it: the toolkit destroys the window while the host lives on.
  gtk_window_close(window());
  ASSERT_TRUE(wait_until([&] { return window() == nullptr; }, 5000));
  spin(1000);
  EXPECT_TRUE(other_toplevels(nullptr).empty()) << "neither a window nor a message box is left";
}

// --- A hung page ---------------------------------------------------------------------------

TEST_F(PageKeeperTest, EndlessLoopInThePageIsEndedAndThePageComesBack) {
  enter_class(5);
  const nlohmann::json roster = kRosterOf(5);
  const auto hung_at = start_endless_loop();
  // Within 20 s; on a machine so busy that the first start took longer than 3.5 s, within
  // the hang limit, the web view's own 3 s and twice the first start of this run.
  const long limit_ms = std::max(20000L, PageKeeper::kHangLimitMs + 3000L + 2 * first_load_ms_);
  // A teacher presses a key on the frozen board; the web view notices that the page does
  // not answer. (Clicks alone did not make it notice in trials: it holds later pointer
  // events back behind the first one that the page has not answered.)
  bool back = false;
  while (!back &&
         std::chrono::steady_clock::now() - hung_at < std::chrono::milliseconds(limit_ms)) {
    EXPECT_EQ(test_support::run_xdotool({"key", "shift"}), "");
    back = wait_page_back(roster, 1000);
  }
  const auto back_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - hung_at)
                           .count();
  ASSERT_TRUE(back) << "within " << limit_ms
                    << " ms the page is back; shown: " << shown_roster().dump();
  std::cout << "page back " << back_ms << " ms after the loop started; the first start took "
            << first_load_ms_ << " ms" << std::endl;
  EXPECT_GE(back_ms, PageKeeper::kHangLimitMs) << "not ended before 10 s of unresponsiveness";
  EXPECT_TRUE(message_box_texts(window()).empty());
}

TEST_F(PageKeeperTest, EndlessLoopIsEndedWithoutAnyInput) {
  // A board without a keyboard, and nobody touching it: the web view itself would notice
  // nothing, so the host's own question must.
  enter_class(5);
  const nlohmann::json roster = kRosterOf(5);
  const auto hung_at = start_endless_loop();
  // The question goes unanswered for the hang limit; a tick may come up to one interval
  // later, and the reload takes up to twice a first start on this machine.
  const long limit_ms =
      std::max(25000L, PageKeeper::kHangLimitMs + 3000L + 3000L + 2 * first_load_ms_);
  ASSERT_TRUE(wait_page_back(roster, static_cast<int>(limit_ms)))
      << "within " << limit_ms << " ms the page is back; shown: " << shown_roster().dump();
  const auto back_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - hung_at)
                           .count();
  std::cout << "page back " << back_ms << " ms after the loop started, without input" << std::endl;
  EXPECT_GE(back_ms, PageKeeper::kHangLimitMs) << "not ended before 10 s without an answer";
  EXPECT_TRUE(message_box_texts(window()).empty());

  // The page answers the real pointer again.
  pointer_click("startBtn");
  EXPECT_TRUE(wait_until([&] {
    const ScriptResult r = quick("return el('setup').classList.contains('hidden');");
    return r.ok && r.value == true;
  })) << "a click on the start button after the reload starts the activity";
}

TEST_F(PageKeeperTest, APageBusyForSevenSecondsIsNeverEnded) {
  enter_class(5);
  mark_document();
  int* load_starts = count_load_starts();
  // Seven seconds of work in one piece, far longer than anything the page does itself, and
  // clicks and a key meanwhile, as an impatient class would.
  const ScriptResult busy =
      js("setTimeout(() => { const end = performance.now() + 7000;"
         " while (performance.now() < end) {} window.__busyDone = true; }, 300); return true;");
  ASSERT_TRUE(busy.ok) << busy.error;
  spin(1000);
  for (int i = 0; i < 3; ++i) {
    pointer_click("startBtn");
    EXPECT_EQ(test_support::run_xdotool({"key", "shift"}), "");
    spin(500);
  }
  ASSERT_TRUE(wait_until(
      [&] {
        const ScriptResult r = quick("return window.__busyDone === true;");
        return r.ok && r.value == true;
      },
      20000))
      << "the busy stretch ends in the same document";
  // Past the hang limit and a tick, counted from the start of the busy stretch.
  spin(6000);
  EXPECT_EQ(*load_starts, 0) << "the page was loaded again";
  const ScriptResult same = quick("return window.__oldDocument === true;");
  ASSERT_TRUE(same.ok) << same.error;
  EXPECT_EQ(same.value, true) << "the same document is shown";
}

// --- Only the page ---------------------------------------------------------------------------

TEST_F(PageKeeperTest, EveryWayOfNavigatingElsewhereIsRefused) {
  ElsewhereServer server;
  const std::string page = server.url("page");
  struct Case {
    const char* what;
    std::string script;
    // The page's own blobs start to load, since that is how a download begins, and are
    // stopped once their response shows they are documents.
    bool starts_load = false;
  };
  const std::string link = "const a = document.createElement('a'); document.body.appendChild(a);";
  const std::string form =
      "const f = document.createElement('form'); document.body.appendChild(f);";
  const Case cases[] = {
      {"a link", link + "a.href = '" + page + "'; a.click();"},
      {"a link to another document of the origin", link + "a.href = 'KULLANIM.txt'; a.click();"},
      {"a link with target=_blank",
       link + "a.href = '" + page + "'; a.target = '_blank'; a.click();"},
      {"a link into a named window",
       link + "a.href = '" + page + "'; a.target = 'other'; a.click();"},
      {"location.href", "location.href = '" + page + "';"},
      {"location.assign", "location.assign('" + page + "');"},
      {"location.replace", "location.replace('" + page + "');"},
      {"location to a redirecting address", "location.href = '" + server.url("redirect") + "';"},
      {"location to the usage text", "location.href = 'mirvo://localhost/KULLANIM.txt';"},
      {"location to a picture", "location.href = 'assets/arkaplan.webp';"},
      {"location to a data URL", "location.href = 'data:text/html,<p>data</p>';"},
      {"location to a blob document",
       "location.href = URL.createObjectURL(new Blob(['<p>blob</p>'], {type: 'text/html'}));",
       true},
      {"a link to a blob document",
       link + "a.href = URL.createObjectURL(new Blob(['<p>blob</p>'], {type: 'text/html'})); "
              "a.click();",
       true},
      {"location to a blob of JSON",
       "location.href = URL.createObjectURL(new Blob(['{}'], {type: 'application/json'}));", true},
      {"location to about:blank", "location.href = 'about:blank';"},
      {"location to a local file", "location.href = 'file:///etc/hostname';"},
      {"a form (GET)", form + "f.method = 'get'; f.action = '" + page + "'; f.submit();"},
      {"a form (POST) to another document of the origin",
       form + "f.method = 'post'; f.action = 'KULLANIM.txt'; f.submit();"},
      {"a form into a new window",
       form + "f.action = '" + page + "'; f.target = '_blank'; f.submit();"},
      {"a refresh redirect",
       "const m = document.createElement('meta'); m.httpEquiv = 'refresh';"
       " m.content = '0;url=" +
           server.url("redirect") + "'; document.head.appendChild(m);"},
      {"window.open", "window.__opened = window.open('" + page + "');"},
      {"window.open of a blank window", "window.__opened = window.open('');"},
      {"window.open of the page itself", "window.__opened = window.open('mirvo://localhost/');"},
  };
  int* loads = count_load_starts();
  int marker = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int loads_before = *loads;
    ++marker;
    ASSERT_TRUE(js("window.__marker = " + std::to_string(marker) + "; return true;").ok);
    const ScriptResult r = js(c.script + " return true;");
    ASSERT_TRUE(r.ok) << r.error;
    spin(700);  // an allowed navigation to the loopback server finishes well within this
    EXPECT_STREQ(webkit_web_view_get_uri(view()), "mirvo://localhost");
    const ScriptResult same =
        js("return [window.__marker, location.href, window.__opened || null];");
    ASSERT_TRUE(same.ok) << same.error;
    EXPECT_EQ(same.value[0], marker) << "the page's document is still the one shown";
    EXPECT_EQ(same.value[1], "mirvo://localhost");
    EXPECT_TRUE(same.value[2].is_null()) << "window.open gives no window";
    EXPECT_EQ(server.requests(), 0) << "nothing reached the other address";
    EXPECT_TRUE(other_toplevels(window()).empty()) << "no second window";
    if (!c.starts_load) EXPECT_EQ(*loads, loads_before) << "no load started";
  }

  // The page may name its document as it likes; the window keeps its own title.
  ASSERT_TRUE(js("document.title = 'Başka bir sayfa'; return true;").ok);
  spin(200);
  EXPECT_STREQ(gtk_window_get_title(window()), "Mirvo");
  // Files and addresses dragged onto the view are not taken, before and after a reload.
  EXPECT_EQ(gtk_drag_dest_get_target_list(GTK_WIDGET(view())), nullptr);
  kill_web_process();
  ASSERT_TRUE(wait_until([&] { return !shown_roster().is_null(); }, 20000));
  EXPECT_EQ(gtk_drag_dest_get_target_list(GTK_WIDGET(view())), nullptr);
}

TEST_F(PageKeeperTest, DownloadsFileChoosersAndTheSaveDialogStillWork) {
  // A download started by the page (the browser-mode save of a class file).
  struct Downloads {
    std::vector<std::string> uris;
  } downloads;
  WebKitWebContext* context = webkit_web_view_get_context(view());
  const gulong handler =
      g_signal_connect(context, "download-started",
                       G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer data) {
                         WebKitURIRequest* request = webkit_download_get_request(d);
                         static_cast<Downloads*>(data)->uris.emplace_back(
                             request != nullptr ? webkit_uri_request_get_uri(request) : "");
                         webkit_download_cancel(d);
                       }),
                       &downloads);
  ASSERT_TRUE(js("window.__marker = 'kept';"
                 "const url = URL.createObjectURL(new Blob(['{}'], {type: 'application/json'}));"
                 "const a = document.createElement('a'); a.href = url; a.download = 'x.sinif';"
                 "document.body.appendChild(a); a.click(); return true;")
                  .ok);
  EXPECT_TRUE(wait_until([&] { return !downloads.uris.empty(); }, 5000)) << "the download starts";
  g_signal_handler_disconnect(context, handler);
  if (!downloads.uris.empty()) EXPECT_EQ(downloads.uris[0].rfind("blob:mirvo://localhost/", 0), 0u);
  const ScriptResult kept = quick("return window.__marker;");
  EXPECT_EQ(kept.value, "kept") << "the page stays while downloading";

  // The file chooser of the page's file input, opened by a real click on "📂 Sınıfı Yükle".
  auto choosers = [&] {
    std::vector<GtkWindow*> found;
    for (GtkWindow* w : other_toplevels(window())) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(w)) found.push_back(w);
    }
    return found;
  };
  pointer_click("importBtn");
  ASSERT_TRUE(wait_until([&] { return choosers().size() == 1; })) << "the file chooser opens";
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(choosers()[0])),
            GTK_FILE_CHOOSER_ACTION_OPEN);
  gtk_dialog_response(GTK_DIALOG(choosers()[0]), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(wait_until([&] { return choosers().empty(); }));

  // The save dialog of the class-file export.
  ASSERT_TRUE(js("window.__export = __HOST__.invoke('export_class_file',"
                 " {suggestedName: 'a.sinif', contents: '{}'}); return true;")
                  .ok);
  ASSERT_TRUE(wait_until([&] { return choosers().size() == 1; })) << "the save dialog opens";
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(choosers()[0])),
            GTK_FILE_CHOOSER_ACTION_SAVE);
  gtk_dialog_response(GTK_DIALOG(choosers()[0]), GTK_RESPONSE_CANCEL);
  const ScriptResult answer = js("return await window.__export;");
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value, false);
}

}  // namespace
}  // namespace mirvo::testing
