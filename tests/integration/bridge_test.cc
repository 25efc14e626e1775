// The bridge in the real web view: commands, their failure texts, the state file, window
// operations, the alert message box and the origin check.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace mirvo::testing {
namespace {

// Each call goes through JavaScript in the page rather than straight into the C++ handler, so a
// test sees what the page would see, including how a rejection reaches a catch block.
class BridgeTest : public HostTest {
 protected:
  // Invokes a command and returns {ok, value} or {ok:false, error, type}.
  nlohmann::json invoke(const std::string& call) {
    // The call is spliced in as source and awaited, so it must be a single JavaScript expression.
    // A rejection is caught and returned as ordinary data: the script itself then still succeeds,
    // and r.ok turns false only when the script could not run. typeof is taken in the page because
    // the kind of the thrown value could not be told apart as surely after the trip through JSON.
    const ScriptResult r = js("try { return {ok: true, value: await " + call +
                              "}; } catch (e) { return {ok: false, error: e, type: typeof e}; }");
    EXPECT_TRUE(r.ok) << r.error;
    return r.value;
  }

  // The pointers are borrowed from GTK and go stale once a box is closed, so gather them again
  // after a response instead of keeping an old list.
  std::vector<GtkMessageDialog*> message_boxes() {
    std::vector<GtkMessageDialog*> boxes;
    for (GtkWindow* w : other_toplevels(window())) {
      if (GTK_IS_MESSAGE_DIALOG(w)) boxes.push_back(GTK_MESSAGE_DIALOG(w));
    }
    return boxes;
  }
};

TEST_F(BridgeTest, RejectsBadCallsWithExactTexts) {
  // The page's own start-up writes the state file; wait for that, then watch it.
  ASSERT_TRUE(wait_until([&] { return file_exists(state_file()); }));
  const std::string before = read_file(state_file());
  struct Case {
    const char* call;
    const char* error;
  };
  // An expected text that ends in ": " is a prefix, while the others must match in full. In the
  // export case with 1 and 2 both arguments have the wrong type, and the expected text names
  // suggestedName, so the argument reported first is fixed here too.
  const Case cases[] = {
      {"__HOST__.invoke('Load_State')", "Command Load_State not found"},
      {"__HOST__.invoke('nope', {})", "Command nope not found"},
      {"__HOST__.invoke('save_state', {})",
       "invalid args `contents` for command `save_state`: command save_state missing required key "
       "contents"},
      {"__HOST__.invoke('save_state')",
       "invalid args `contents` for command `save_state`: command save_state missing required key "
       "contents"},
      {"__HOST__.invoke('export_class_file', {})",
       "invalid args `suggestedName` for command `export_class_file`: command export_class_file "
       "missing required key suggestedName"},
      {"__HOST__.invoke('export_class_file', {suggestedName: 1, contents: 2})",
       "invalid args `suggestedName` for command `export_class_file`: "},
      {"__HOST__.invoke('save_state', {contents: 5})",
       "invalid args `contents` for command `save_state`: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const nlohmann::json answer = invoke(c.call);
    // This has to stop the test: a successful answer has no error or type key, and reading an
    // absent key from a const json object is undefined.
    ASSERT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["type"], "string") << "rejections are plain strings";
    const std::string error = answer["error"];
    const std::string expected = c.error;
    // The tail after the colon is left open, but the size check still demands that something
    // follows it.
    if (expected.ends_with(": ")) {
      EXPECT_TRUE(error.starts_with(expected)) << error;
      EXPECT_GT(error.size(), expected.size()) << "the type mismatch is described";
    } else {
      EXPECT_EQ(error, expected);
    }
  }
  EXPECT_EQ(read_file(state_file()), before) << "no failing call may write the state file";
  EXPECT_TRUE(other_toplevels(window()).empty()) << "no dialog opens for a rejected export";
}

TEST_F(BridgeTest, SavesAndLoadsTheStateFile) {
  // The page's own start-up writes the file first; wait for that, then take over.
  ASSERT_TRUE(wait_until([&] { return file_exists(state_file()); }));
  // An undefined result and null both read as nullptr here, so the proof that the save happened is
  // the file content on the next line. The extra key, other, must not make the call fail.
  EXPECT_EQ(invoke("__HOST__.invoke('save_state', {contents: '', other: 1})")["value"], nullptr);
  EXPECT_EQ(read_file(state_file()), "");
  EXPECT_EQ(invoke("__HOST__.invoke('load_state')")["value"], "") << "empty text, not null";

  // The four Turkish letters take two bytes each in UTF-8, so the file must hold 1 + 3145728 + 8 =
  // 3145737 bytes, while the page counts 3145733 characters. A length mixed up between the two
  // would cut the end off.
  const std::string big = "x" + std::string(3 * 1024 * 1024, 'y') + "ğüşİ";
  ASSERT_TRUE(js("window.big = 'x' + 'y'.repeat(3 * 1024 * 1024) + 'ğüşİ'; return true;").ok);
  EXPECT_EQ(invoke("__HOST__.invoke('save_state', {contents: big})")["ok"], true);
  EXPECT_EQ(read_file(state_file()), big);
  // The comparison runs in the page, so a boolean comes back instead of another three megabytes of
  // text.
  EXPECT_EQ(invoke("__HOST__.invoke('load_state', {}).then(t => t === big)")["value"], true);
}

// The ten saves are sent without waiting for one another, so they must be carried out in the order
// sent for v10 to be what remains. The last check makes sure that no temporary file is left beside
// the state file.
TEST_F(BridgeTest, LastOfManyUnawaitedSavesWins) {
  const ScriptResult r = js(
      "const sent = [];"
      "for (let i = 1; i <= 10; i++) sent.push(__HOST__.invoke('save_state', {contents: 'v' + i}));"
      "await Promise.all(sent); return true;");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(read_file(state_file()), "v10");
  EXPECT_FALSE(file_exists(state_file() + ".tmp"));
}

TEST_F(BridgeTest, FullScreenStateIsTheLastRequest) {
  EXPECT_EQ(invoke("__HOST__.isFullscreen()")["value"], false);
  EXPECT_EQ(invoke("__HOST__.setFullscreen(true).then(v => v === undefined)")["value"], true);
  EXPECT_EQ(invoke("__HOST__.isFullscreen()")["value"], true);
  // The bridge answers with the requested state at once, but GDK reports full screen only after
  // the window manager has acted, so this half has to be polled.
  EXPECT_TRUE(wait_until([&] {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window()));
    return (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  })) << "the window itself goes full screen";
  EXPECT_EQ(invoke("__HOST__.setFullscreen(false).then(() => __HOST__.isFullscreen())")["value"],
            false);
}

TEST_F(BridgeTest, AlertShowsLiteralTextInANonBlockingMessageBox) {
  // The C++ literal ends in a backslash and the letter n, not a line break. In the script below
  // the backslash is escaped once for C++ and once for JavaScript, so both sides name the same
  // text.
  const std::string tricky = "%s %d <b>kalın değil</b> & \\n";
  const ScriptResult r =
      js("const t0 = performance.now();"
         "const v1 = alert('%s %d <b>kalın değil</b> & \\\\n');"
         "const v2 = alert(42);"
         "return {v1: v1 === undefined, v2: v2 === undefined};");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["v1"], true);
  ASSERT_TRUE(wait_until([&] { return message_boxes().size() == 2; })) << "two alerts, two boxes";
  const auto boxes = message_boxes();
  std::vector<std::string> texts;
  for (GtkMessageDialog* box : boxes) {
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(box)), "Mirvo");
    gchar* heading = nullptr;
    gchar* secondary = nullptr;
    // The two start values are the opposite of what is expected, so a property that was not filled
    // in fails the checks below.
    gboolean markup = TRUE;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    g_object_get(box, "text", &heading, "secondary-text", &secondary, "secondary-use-markup",
                 &markup, "message-type", &type, nullptr);
    EXPECT_STREQ(heading, "Mirvo");
    EXPECT_FALSE(markup);
    EXPECT_EQ(type, GTK_MESSAGE_INFO);
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(box)));
    texts.emplace_back(secondary != nullptr ? secondary : "");
    g_free(heading);
    g_free(secondary);
  }
  // The order of the toplevel list is not part of the test, so the texts are sorted: '%' comes
  // before '4', which puts the tricky text first.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{tricky, "42"}));
  // OK closes a box.
  gtk_dialog_response(GTK_DIALOG(boxes.front()), GTK_RESPONSE_OK);
  EXPECT_TRUE(wait_until([&] { return message_boxes().size() == 1; }));
}

TEST_F(BridgeTest, RefusesCallsFromAnyOtherDocument) {
  ASSERT_TRUE(wait_until([&] { return file_exists(state_file()); }));
  // The marker is written after the page's own first save; written earlier, it could be
  // overwritten by that save and the final comparison would mean nothing.
  write_file(state_file(), "untouched");
  // The window refuses to show any other document; the bridge's own check is the second
  // line, so the window's navigation policy is set aside to reach it.
  const guint decide_policy = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
  int blocked = 0;
  const auto unblocked =
      static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED);
  // A blocked handler no longer matches the unblocked mask, so each turn finds the next one and
  // the loop ends when the search returns 0.
  while (const gulong handler = g_signal_handler_find(view(), unblocked, decide_policy, 0, nullptr,
                                                      nullptr, nullptr)) {
    g_signal_handler_block(view(), handler);
    ++blocked;
  }
  ASSERT_GT(blocked, 0);
  webkit_web_view_load_html(view(), "<!DOCTYPE html><title>elsewhere</title>",
                            "http://example.invalid/");
  ASSERT_TRUE(wait_until([&] {
    const ScriptResult r = js("return document.title;");
    return r.ok && r.value == "elsewhere";
  }));
  const char* calls[] = {
      "__HOST__.invoke('save_state', {contents: 'stolen'})", "__HOST__.invoke('load_state')",
      "__HOST__.invoke('export_class_file', {})",
      "__HOST__.invoke('write_class', {id: 'stolen', contents: '{\"students\":[]}'})",
      "__HOST__.invoke('list_classes')"};
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    const nlohmann::json answer = invoke(call);
    EXPECT_EQ(answer["ok"], false);
    // The prefix up to and including the opening quote is 17 characters long, so the name starts
    // at index 17. For save_state the closing quote is at 27, which gives a length of 10.
    const std::string name = std::string(call).substr(17, std::string(call).find('\'', 17) - 17);
    // The export call lacks its arguments, yet the origin refusal is expected and not the missing
    // key text, so the origin must be checked before the arguments.
    EXPECT_EQ(answer["error"], "Command " + name + " not allowed by ACL");
  }
  // A raw message to the handler is refused in the same way.
  const nlohmann::json raw = invoke(
      "window.webkit.messageHandlers.mirvo.postMessage(JSON.stringify({kind: 'invoke', command: "
      "'save_state', args: {contents: 'raw'}}))");
  // The raw handler resolves with its own object holding ok, so the refusal sits one level inside
  // what invoke returns.
  EXPECT_EQ(raw["value"]["ok"], false);
  EXPECT_EQ(invoke("__HOST__.setFullscreen(true)")["ok"], false);
  EXPECT_EQ(read_file(state_file()), "untouched");
  EXPECT_FALSE(file_exists(app_dir() + "/siniflar"));
  EXPECT_FALSE(window_->window_ops().is_fullscreen());
}

TEST_F(BridgeTest, BridgeIsInstalledAgainAfterAReload) {
  webkit_web_view_reload(view());
  ASSERT_TRUE(wait_until([&] { return !webkit_web_view_is_loading(view()); }, 20000));
  EXPECT_EQ(invoke("__HOST__.invoke('save_state', {contents: 'after reload'})")["ok"], true);
  EXPECT_EQ(read_file(state_file()), "after reload");
}

}  // namespace
}  // namespace mirvo::testing
