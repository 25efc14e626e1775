// export_class_file in the real window: the save dialog, what lands on disk, cancelling,
// two dialogs at once, and the page staying responsive meanwhile.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "base/gobject_ptr.h"
#include "dialogs.h"
#include "harness.h"

namespace mirvo::testing {
namespace {

// The page's invoke promise settles only after its dialog is answered, so the helpers split an
// export in two: start_export leaves the promise on window, the test then drives the GTK dialog
// from outside, and answer collects the result.
class ExportTest : public HostTest {
 protected:
  // Looked up afresh on each call and limited to visible windows, so the size is the number of
  // dialogs open right now. The pointers are borrowed from GTK and hold only until that dialog is
  // destroyed.
  std::vector<GtkFileChooserDialog*> save_dialogs() {
    std::vector<GtkFileChooserDialog*> found;
    for (GtkWindow* w : other_toplevels(window())) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(w)) found.push_back(GTK_FILE_CHOOSER_DIALOG(w));
    }
    return found;
  }

  // Starts an export without waiting; its answer lands in window.__exports[index].
  void start_export(int index, const std::string& name, const std::string& contents_js) {
    // name and contents_js are pasted in as JavaScript source, so callers bring their own quotes:
    // "'x'" passes the string x. Both outcomes of the promise become plain values, so a failed
    // export does not count as an unhandled rejection. The script returns true and not the
    // promise, which would keep it waiting for the dialog.
    const ScriptResult r =
        js("window.__exports = window.__exports || [];"
           "window.__exports[" +
           std::to_string(index) +
           "] = "
           "__HOST__.invoke('export_class_file', {suggestedName: " +
           name + ", contents: " + contents_js +
           "})"
           ".then(v => ({ok: true, value: v}), e => ({ok: false, error: e}));"
           "return true;");
    ASSERT_TRUE(r.ok) << r.error;
  }

  nlohmann::json answer(int index) {
    // This waits until the export has settled, so the dialog must have had its response before the
    // call.
    const ScriptResult r = js("return await window.__exports[" + std::to_string(index) + "];");
    EXPECT_TRUE(r.ok) << r.error;
    return r.value;
  }
};

TEST_F(ExportTest, SaveDialogWritesExactlyTheContents) {
  TempDir target;
  // The contents are unescaped twice: \\n in C++ is \n in the JavaScript literal, which is a real
  // line break in the string that reaches the host.
  start_export(0, "'3-B-Sınıfı-Mirvo.sinif'",
               "'{\\n  \"app\": \"Mirvo\",\\n  \"ad\": \"Çağrı\"\\n}'");
  ASSERT_TRUE(wait_until([&] { return save_dialogs().size() == 1; })) << "a save dialog opens";
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(save_dialogs().front());
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
  g_autofree char* name = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(name, "3-B-Sınıfı-Mirvo.sinif");
  EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(chooser));
  // The list is newly allocated but the filters in it belong to the chooser, so only the list
  // itself is freed.
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  ASSERT_EQ(g_slist_length(filters), 1u);
  EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "Mirvo sınıf dosyası");
  g_slist_free(filters);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(save_dialogs().front())), nullptr)
      << "the dialog is not attached to the main window";

  // While the dialog is open, the page goes on and the state file is still written.
  const ScriptResult during =
      js("return await __HOST__.invoke('save_state', {contents: 'yazıldı'});");
  ASSERT_TRUE(during.ok) << during.error;
  EXPECT_EQ(read_file(state_file()), "yazıldı");

  // Only the folder is changed; the file name stays the suggested one, which gives the path read
  // back below.
  gtk_file_chooser_set_current_folder(chooser, target.path().c_str());
  spin(300);  // let the chooser settle on the folder before accepting
  gtk_dialog_response(GTK_DIALOG(save_dialogs().front()), GTK_RESPONSE_ACCEPT);
  const nlohmann::json a = answer(0);
  EXPECT_EQ(a["ok"], true) << a.dump();
  EXPECT_EQ(a["value"], true);
  // The whole text is compared, so an added final newline or re-encoded Turkish letters would fail
  // here.
  EXPECT_EQ(read_file(target.path() + "/3-B-Sınıfı-Mirvo.sinif"),
            "{\n  \"app\": \"Mirvo\",\n  \"ad\": \"Çağrı\"\n}");
}

// The dialog answers its caller once, on the UI thread, whether the user answers it or its
// window goes first; the window going cancels only the dialogs opened for it.
TEST_F(ExportTest, TheSaveChoiceComesOnceOnTheUiThread) {
  struct Case {
    const char* label;
    bool owned;  // opened for the main window, or for none
  };
  for (const Case& c : {Case{"opened for the main window", true}, Case{"for no window", false}}) {
    SCOPED_TRACE(c.label);
    int answers = 0;
    bool on_ui_thread = false;
    const std::thread::id ui_thread = std::this_thread::get_id();
    // Starts with a value, so the nullopt expected at the end can only have come from the
    // callback.
    std::optional<std::string> chosen = std::string("not answered");
    choose_save_path({"Save File", "Mirvo sınıf dosyası", "*.sinif", "a.sinif"},
                     c.owned ? window() : nullptr, [&](std::optional<std::string> path) {
                       ++answers;
                       on_ui_thread = std::this_thread::get_id() == ui_thread;
                       chosen = std::move(path);
                     });
    ASSERT_TRUE(wait_until([&] { return save_dialogs().size() == 1; })) << "the dialog opens";
    EXPECT_EQ(answers, 0) << "no answer before the user gives one";
    gtk_dialog_response(GTK_DIALOG(save_dialogs().front()), GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(wait_until([&] { return answers > 0; })) << "the caller has its answer";
    // The wait above ends at the first answer; this pause gives a wrong second one time to arrive,
    // without which the count of 1 would prove little.
    spin(200);
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(on_ui_thread);
    EXPECT_EQ(chosen, std::nullopt);
  }
}

TEST_F(ExportTest, CancellingAnswersFalseAndWritesNothing) {
  TempDir target;
  start_export(0, "'iptal-Mirvo.sinif'", "'x'");
  ASSERT_TRUE(wait_until([&] { return save_dialogs().size() == 1; }));
  // The dialog points at the empty directory before it is cancelled, so a file written by mistake
  // would turn up in the check below.
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(save_dialogs().front()),
                                      target.path().c_str());
  spin(300);
  gtk_dialog_response(GTK_DIALOG(save_dialogs().front()), GTK_RESPONSE_CANCEL);
  const nlohmann::json a = answer(0);
  // Cancelling is an ordinary answer, not an error: the promise resolves (ok is true) with the
  // value false.
  EXPECT_EQ(a["ok"], true);
  EXPECT_EQ(a["value"], false);
  EXPECT_TRUE(std::filesystem::is_empty(target.path()));
}

TEST_F(ExportTest, TwoExportsOpenTwoDialogsThatAnswerSeparately) {
  TempDir target;
  start_export(0, "'birinci.sinif'", "'1'");
  start_export(1, "'ikinci.sinif'", "'2'");
  ASSERT_TRUE(wait_until([&] { return save_dialogs().size() == 2; })) << "two dialogs at once";
  // The dialogs are told apart by their suggested names, so their order in the list does not
  // matter. The loop walks its own copy of the list, and a dialog is not touched again after its
  // response.
  for (GtkFileChooserDialog* d : save_dialogs()) {
    g_autofree char* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(d));
    if (std::string(name) == "ikinci.sinif") {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), target.path().c_str());
      spin(300);
      gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
    }
  }
  // The second export was started last and is answered first; if the host handled exports one
  // after the other, this would wait on the dialog of the first.
  EXPECT_EQ(answer(1)["value"], true) << "the second answers while the first is still open";
  ASSERT_EQ(save_dialogs().size(), 1u);
  gtk_dialog_response(GTK_DIALOG(save_dialogs().front()), GTK_RESPONSE_CANCEL);
  EXPECT_EQ(answer(0)["value"], false);
  EXPECT_EQ(read_file(target.path() + "/ikinci.sinif"), "2");
  EXPECT_FALSE(file_exists(target.path() + "/birinci.sinif"));
}

TEST_F(ExportTest, PageSaveButtonConfirmsWithAMessageBox) {
  TempDir target;
  // Goes through the page's own exportClass. The text field wins over state.className, and '  4/A
  // ' is trimmed to 4/A inside the file, while the file name has a hyphen for the slash, which a
  // name on disk cannot hold: 4-A-Mirvo.sinif.
  ASSERT_TRUE(js("state.className = 'Deneme'; el('className').value = '  4/A  '; exportClass(); "
                 "return true;")
                  .ok);
  ASSERT_TRUE(wait_until([&] { return save_dialogs().size() == 1; }));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(save_dialogs().front());
  g_autofree char* name = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(name, "4-A-Mirvo.sinif");
  gtk_file_chooser_set_current_folder(chooser, target.path().c_str());
  spin(300);
  gtk_dialog_response(GTK_DIALOG(save_dialogs().front()), GTK_RESPONSE_ACCEPT);
  GtkMessageDialog* box = nullptr;
  // The predicate also stores the box it finds, for use after the wait. The box is left open here
  // and TearDown destroys it.
  ASSERT_TRUE(wait_until([&] {
    for (GtkWindow* w : other_toplevels(window())) {
      if (GTK_IS_MESSAGE_DIALOG(w)) box = GTK_MESSAGE_DIALOG(w);
    }
    return box != nullptr;
  }));
  gchar* text = nullptr;
  // g_object_get hands out a copy of the string, which is why it is freed below.
  g_object_get(box, "secondary-text", &text, nullptr);
  EXPECT_STREQ(text, "Sınıf dosyası kaydedildi.");
  g_free(text);
  const nlohmann::json file = nlohmann::json::parse(read_file(target.path() + "/4-A-Mirvo.sinif"));
  EXPECT_EQ(file["app"], "Mirvo");
  EXPECT_EQ(file["className"], "4/A");
}

}  // namespace
}  // namespace mirvo::testing
