// The window closed while work on its behalf is still under way: a command whose answer is
// pending, a page being loaded again, the save dialog open, a class file still being read.
// Whatever finishes afterwards must find the objects that were tied to the window gone and
// touch nothing of theirs. The test command runs this binary once more built with the address
// sanitizer, which turns any such touch into a failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <string>

#include "harness.h"

namespace mirvo::testing {
namespace {

class WindowCloseTest : public HostTest {
 protected:
  // Closes the main window and keeps the main loop going for a while, so that answers, timers
  // and tasks still queued for it get their turn.
  void close_and_drain() {
    window_.reset();
    spin(1500);
  }

  std::vector<GtkFileChooserDialog*> save_dialogs() {
    std::vector<GtkFileChooserDialog*> found;
    for (GtkWindow* w : other_toplevels(nullptr)) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(w) && gtk_widget_get_visible(GTK_WIDGET(w))) {
        found.push_back(GTK_FILE_CHOOSER_DIALOG(w));
      }
    }
    return found;
  }
};

TEST_F(WindowCloseTest, CommandsStillInFlight) {
  // A burst of commands, none awaited: the window goes while their answers are on the way.
  ASSERT_TRUE(js("const big = 'x'.repeat(200000);"
                 "for (let i = 0; i < 60; i++) {"
                 "  __HOST__.invoke('save_state', {contents: big + i}).catch(() => {});"
                 "  __HOST__.invoke('load_state').catch(() => {});"
                 "  __HOST__.isFullscreen().catch(() => {});"
                 "}"
                 "return 0;")
                  .ok);
  close_and_drain();
}

TEST_F(WindowCloseTest, WhileThePageLoadsAgain) {
  // Both ways the page comes back: a plain reload, and the keeper's reload after the web
  // process has ended.
  webkit_web_view_reload(view());
  spin(30);
  webkit_web_view_terminate_web_process(view());
  spin(5);
  close_and_drain();
}

TEST_F(WindowCloseTest, WithTheSaveDialogOpen) {
  ASSERT_TRUE(js("window.__exported = 'pending';"
                 "__HOST__.invoke('export_class_file', {suggestedName: 'Sinif.sinif',"
                 " contents: '{}'}).then((v) => { window.__exported = v; },"
                 " (e) => { window.__exported = String(e); });"
                 "return 0;")
                  .ok);
  ASSERT_TRUE(wait_until([&] { return !save_dialogs().empty(); }, 20000))
      << "the save dialog did not open";
  close_and_drain();
  // The dialog went with its window: a save into a window that no longer exists is cancelled.
  EXPECT_TRUE(wait_until([&] { return save_dialogs().empty(); }, 5000))
      << "the save dialog stayed open after its window closed";
}

TEST_F(WindowCloseTest, WhileAClassFileIsStillBeingRead) {
  // A pipe is read until its writer closes it, so the read is still going when the window
  // closes; its answer comes afterwards.
  TempDir files;
  const std::string fifo = files.path() + "/sinif.sinif";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  window_->open_class_file(fifo);
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::string text = R"({"app":"Mirvo","version":1,"className":"Boru","students":[]})";
  ASSERT_EQ(write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  spin(100);
  window_.reset();
  close(writer);
  spin(1500);
}

}  // namespace
}  // namespace mirvo::testing
