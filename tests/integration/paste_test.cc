// A class list pasted with Ctrl+V from the desktop clipboard into the real window: the
// students reach the state file, the note is painted under the field, and a single pasted
// line still goes into the field.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/gobject_ptr.h"
#include "harness.h"

namespace mirvo::testing {
namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

class PasteTest : public HostTest {
 protected:
  // Puts `text` on the desktop clipboard, focuses the name field and presses Ctrl+V as a
  // keyboard would, through the X server.
  void paste_with_keyboard(const std::string& text) {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), -1);
    gtk_window_present(window());
    ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(window()) != FALSE; }))
        << "the main window gets the keyboard";
    gtk_widget_grab_focus(GTK_WIDGET(view()));
    const ScriptResult focused =
        js("el('studentName').focus(); return document.activeElement === el('studentName');");
    ASSERT_TRUE(focused.ok && focused.value == true) << focused.error;
    // xdotool presses the keys.
    ASSERT_EQ(test_support::run_xdotool({"key", "--clearmodifiers", "ctrl+v"}), "");
  }

  nlohmann::json state_file_json() {
    return nlohmann::json::parse(read_file(state_file()), nullptr, false);
  }

  // What the panel shows: roster rows, counter, field, and the note (null when hidden).
  nlohmann::json panel() {
    const ScriptResult r =
        js("const note = el('pasteNote');"
           "return {rows: [...document.querySelectorAll('#students .student strong')].map((e) => "
           "e.textContent),"
           " counter: el('counter').textContent, field: el('studentName').value,"
           " note: note.classList.contains('hidden') ? null : note.textContent};");
    EXPECT_TRUE(r.ok) << r.error;
    return r.value;
  }

  // The window's page as painted, also saved as a PNG under screens/ of the working
  // directory for a look by eye; null when no picture came.
  Surface snapshot(const std::string& file) {
    struct Shot {
      bool done = false;
      Surface surface{nullptr, cairo_surface_destroy};
    };
    // The callback may outlive a timed-out wait, so it owns a reference to the shot.
    auto shot = std::make_shared<Shot>();
    webkit_web_view_get_snapshot(
        view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          std::unique_ptr<std::shared_ptr<Shot>> held(static_cast<std::shared_ptr<Shot>*>(data));
          (*held)->surface.reset(
              webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, nullptr));
          (*held)->done = true;
        },
        new std::shared_ptr<Shot>(shot));
    EXPECT_TRUE(wait_until([&] { return shot->done; }));
    if (shot->surface) {
      std::filesystem::create_directories("screens");
      cairo_surface_write_to_png(shot->surface.get(), ("screens/" + file).c_str());
    }
    return std::move(shot->surface);
  }
};

TEST_F(PasteTest, CtrlVOfAClassListFromTheDesktopReachesTheStateFile) {
  ASSERT_TRUE(wait_until([&] { return file_exists(state_file()); })) << "start-up writes the file";
  ASSERT_TRUE(js(kInstallErrorCollector).ok);

  // Thirty spreadsheet rows as a spreadsheet copies them: row and school numbers, tabs, CRLF.
  const std::vector<std::string> first = {"Ayşe", "Mert", "Zeynep", "Çağan", "İlker", "Şule"};
  const std::vector<std::string> last = {"Yılmaz", "Öztürk", "Kaya", "Doğan", "Güneş"};
  std::string list;
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) {
    const std::string name = first[i % first.size()] + " " + last[i % last.size()];
    names.push_back(name);
    list += std::to_string(i + 1) + "\t" + std::to_string(4100 + i) + "\t" +
            first[i % first.size()] + "\t" + last[i % last.size()] + "\r\n";
  }
  paste_with_keyboard(list);

  ASSERT_TRUE(wait_until([&] {
    const nlohmann::json saved = state_file_json();
    return saved.is_object() && saved["students"].is_array() && saved["students"].size() == 30;
  })) << read_file(state_file());
  const nlohmann::json saved = state_file_json();
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const nlohmann::json& s = saved["students"][i];
    SCOPED_TRACE(i);
    EXPECT_EQ(s["name"], names[i]);
    EXPECT_EQ(s["photo"], "");
    EXPECT_TRUE(s["balloon"].is_string() && s["balloon"].get<std::string>().starts_with("balon"));
    ids.push_back(s["id"]);
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end())
      << "every pasted student has its own id";

  const nlohmann::json shown = panel();
  ASSERT_EQ(shown["rows"].size(), 30u);
  EXPECT_EQ(shown["rows"][0], "1. Ayşe Yılmaz");
  EXPECT_EQ(shown["rows"][29], "30. Şule Güneş");
  EXPECT_EQ(shown["counter"], "30 öğrenci");
  EXPECT_EQ(shown["field"], "");
  EXPECT_EQ(shown["note"], "30 öğrenci eklendi.");

  // The note is painted under the field: its pale green shows at its left edge.
  const ScriptResult where =
      js("const r = el('pasteNote').getBoundingClientRect();"
         "return {x: Math.round(r.left + 4), y: Math.round(r.top + r.height / 2)};");
  ASSERT_TRUE(where.ok) << where.error;
  spin(300);
  const Surface shot = snapshot("paste-real-window.png");
  ASSERT_TRUE(shot);
  cairo_surface_flush(shot.get());
  const int x = where.value["x"];
  const int y = where.value["y"];
  ASSERT_LT(x, cairo_image_surface_get_width(shot.get()));
  ASSERT_LT(y, cairo_image_surface_get_height(shot.get()));
  const std::ptrdiff_t offset =
      (static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(shot.get())) +
      (static_cast<std::ptrdiff_t>(x) * 4);
  const unsigned char* px = cairo_image_surface_get_data(shot.get()) + offset;
  // Cairo's ARGB32 is stored as B, G, R, A on this little-endian machine; #eafff4.
  EXPECT_NEAR(px[2], 0xea, 6);
  EXPECT_NEAR(px[1], 0xff, 6);
  EXPECT_NEAR(px[0], 0xf4, 6);

  // One line pasted the same way goes into the field for the teacher to confirm.
  const std::string before = read_file(state_file());
  paste_with_keyboard("Ece Nur");
  ASSERT_TRUE(wait_until([&] { return panel()["field"] == "Ece Nur"; })) << panel().dump();
  EXPECT_EQ(panel()["note"], nullptr) << "the pasted line counts as typing";
  spin(300);
  EXPECT_EQ(read_file(state_file()), before) << "nothing is added or saved before Enter";

  const ScriptResult errors = js(kReadScriptErrors);
  ASSERT_TRUE(errors.ok) << errors.error;
  EXPECT_EQ(errors.value, nlohmann::json::array());
}

}  // namespace
}  // namespace mirvo::testing
