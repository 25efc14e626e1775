// PageKeeper: keeps the page alive and alone in the web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "base/gobject_ptr.h"
#include "watch/response_watch.h"
#include "watch/restart_limiter.h"
#include "window_bound.h"

namespace mirvo {

// Watches the main window's web view for the whole run:
// - when its web process ends (killed, crashed, out of memory), the page is loaded again,
//   and its own start-up brings the roster back from storage;
// - when the web process stays unresponsive for kHangLimitMs, it is ended and the page is
//   loaded again; the web view reports this only after input such as a key press, so the
//   keeper also asks the page a trivial question every few seconds (ResponseWatch) and ends
//   it when no answer comes within the same limit, so that a board with no keyboard is never
//   left hung;
// - after three ends within a minute it stops and shows a message box instead;
// - every navigation to another document and every request for a new window is refused,
//   so the page stays the only document the board ever shows.
// It stops by itself when the window is destroyed, so closing the window never reloads.
class PageKeeper {
 public:
  static constexpr int kHangLimitMs = 10000;

  // `window` and `view` must be alive; `product_name` titles the message box. Without
  // `ask_page`, only the web view's own report of an unresponsive page counts.
  PageKeeper(GtkWindow* window, WebKitWebView* view, std::string_view product_name,
             bool ask_page = true);
  PageKeeper(const PageKeeper&) = delete;
  PageKeeper& operator=(const PageKeeper&) = delete;
  ~PageKeeper();

  // The text of the message box shown when the host gives up reloading.
  static const char* gave_up_text();

 private:
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer self);
  static void on_responsive_changed(GObject* view, GParamSpec* spec, gpointer self);
  static gboolean on_hang_limit(gpointer self);
  static gboolean on_watch_tick(gpointer self);
  static void on_page_answer(GObject* view, GAsyncResult* result, gpointer question);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);

  void page_ended();
  void cancel_hang_timer();
  // Cancels the timers and the question in flight; nothing is watched afterwards.
  void stop();

  std::string product_name_;
  RestartLimiter limiter_;
  guint hang_timer_ = 0;
  ResponseWatch watch_{std::chrono::milliseconds(kHangLimitMs)};
  guint watch_timer_ = 0;
  // Cancelled when the keeper stops, so that a late answer never reaches a keeper that is gone.
  GObjectPtr<GCancellable> cancellable_;
  // Last, so that its connections go first when the keeper goes.
  WindowBound bound_;
};

}  // namespace mirvo
