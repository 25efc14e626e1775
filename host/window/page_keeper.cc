#include "page_keeper.h"

#include <cstdint>
#include <memory>

#include "base/host_config.h"
#include "dialogs.h"
#include "serving/page_address.h"

namespace mirvo {

namespace {

// One question to the page, owned by its answer callback.
struct Question {
  PageKeeper* keeper;
  std::uint64_t number;
  GObjectPtr<GCancellable> cancellable;
};

}  // namespace

PageKeeper::PageKeeper(GtkWindow* window, WebKitWebView* view, std::string_view product_name,
                       bool ask_page)
    : product_name_(product_name),
      cancellable_(g_cancellable_new()),
      bound_(window, view, [this] { stop(); }) {
  if (ask_page) {
    watch_timer_ = g_timeout_add(static_cast<guint>(ResponseWatch::kTickInterval.count()),
                                 on_watch_tick, this);
  }
  bound_.connect(view,
                 {{"web-process-terminated", G_CALLBACK(on_terminated)},
                  {"notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed)},
                  {"decide-policy", G_CALLBACK(on_decide_policy)},
                  {"create", G_CALLBACK(on_create)}},
                 this);
}

PageKeeper::~PageKeeper() { stop(); }

const char* PageKeeper::gave_up_text() {
  return "Mirvo'nun sayfası beklenmedik biçimde kapandı. Lütfen Mirvo'yu yeniden başlatın.";
}

void PageKeeper::stop() {
  cancel_hang_timer();
  g_clear_handle_id(&watch_timer_, g_source_remove);
  g_cancellable_cancel(cancellable_.get());
  bound_.release();
}

void PageKeeper::on_terminated(WebKitWebView* /*view*/,
                               WebKitWebProcessTerminationReason /*reason*/, gpointer self) {
  // Every reason counts the same: a crash, the memory limit, or the end of a hung process
  // that the keeper asked for itself.
  static_cast<PageKeeper*>(self)->page_ended();
}

void PageKeeper::page_ended() {
  if (bound_.view() == nullptr) return;
  cancel_hang_timer();
  watch_.reset();
  switch (limiter_.on_page_ended(RestartLimiter::Clock::now())) {
    case RestartLimiter::Verdict::kReload: {
      // Loading the origin rather than reloading the last address: the page is the only
      // document the view may show, whatever it was doing when its process ended.
      const std::string origin(kResourceOrigin);
      webkit_web_view_load_uri(bound_.view(), origin.c_str());
      break;
    }
    case RestartLimiter::Verdict::kGiveUp:
      show_message_box(bound_.window(), product_name_, gave_up_text());
      break;
    case RestartLimiter::Verdict::kIgnore:
      break;
  }
}

void PageKeeper::on_responsive_changed(GObject* /*view*/, GParamSpec* /*spec*/, gpointer self) {
  auto* keeper = static_cast<PageKeeper*>(self);
  if (keeper->bound_.view() == nullptr) return;
  if (webkit_web_view_get_is_web_process_responsive(keeper->bound_.view())) {
    keeper->cancel_hang_timer();
  } else if (keeper->hang_timer_ == 0) {
    keeper->hang_timer_ = g_timeout_add(kHangLimitMs, on_hang_limit, keeper);
  }
}

gboolean PageKeeper::on_hang_limit(gpointer self) {
  auto* keeper = static_cast<PageKeeper*>(self);
  keeper->hang_timer_ = 0;
  // Ending the process reports its end through web-process-terminated, which loads the page
  // again under the same limit as any other end.
  WebKitWebView* view = keeper->bound_.view();
  if (view != nullptr && !webkit_web_view_get_is_web_process_responsive(view)) {
    webkit_web_view_terminate_web_process(view);
  }
  return G_SOURCE_REMOVE;
}

gboolean PageKeeper::on_watch_tick(gpointer self) {
  auto* keeper = static_cast<PageKeeper*>(self);
  WebKitWebView* view = keeper->bound_.view();
  if (view == nullptr || keeper->limiter_.given_up()) {
    // The page is not coming back: there is nobody left to ask.
    keeper->watch_timer_ = 0;
    return G_SOURCE_REMOVE;
  }
  switch (keeper->watch_.on_tick(ResponseWatch::Clock::now())) {
    case ResponseWatch::Action::kAsk: {
      // The question is as small as a script can be; only its answer matters.
      auto* question = new Question{keeper, keeper->watch_.question(), keeper->cancellable_};
      webkit_web_view_evaluate_javascript(view, "0", -1, nullptr, nullptr,
                                          keeper->cancellable_.get(), on_page_answer, question);
      break;
    }
    case ResponseWatch::Action::kEndPage:
      // As with the view's own report: the end comes back through web-process-terminated.
      webkit_web_view_terminate_web_process(view);
      break;
    case ResponseWatch::Action::kNone:
      break;
  }
  return G_SOURCE_CONTINUE;
}

void PageKeeper::on_page_answer(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Question> question(static_cast<Question*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (g_cancellable_is_cancelled(question->cancellable.get())) return;
  // Any reply counts, an exception or a failed evaluation included: the web process is
  // handling its messages. Only silence means a stuck page.
  question->keeper->watch_.on_answer(question->number);
}

void PageKeeper::cancel_hang_timer() { g_clear_handle_id(&hang_timer_, g_source_remove); }

gboolean PageKeeper::on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer /*self*/) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // The page's own blobs pass here because a link to one with a download attribute is
      // how a download starts; shown as a document, one would be refused as a response.
      if (uri != nullptr && (is_page_uri(uri) || is_page_blob_uri(uri))) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // Only the page may be shown. Downloads never get here: they leave the navigation
      // before any response is shown.
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const char* uri =
          webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      if (uri != nullptr && !is_page_uri(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

GtkWidget* PageKeeper::on_create(WebKitWebView* /*view*/, WebKitNavigationAction* /*action*/,
                                 gpointer /*self*/) {
  // No second window, whatever asked for it.
  return nullptr;
}

}  // namespace mirvo
