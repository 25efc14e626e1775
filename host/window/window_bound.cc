#include "window_bound.h"

#include <utility>

namespace mirvo {

WindowBound::WindowBound(GtkWindow* window, WebKitWebView* view, std::function<void()> on_gone)
    : window_(window), view_(view), on_gone_(std::move(on_gone)) {
  connect(window_, "destroy", G_CALLBACK(on_window_destroy), this);
}

WindowBound::~WindowBound() { release(); }

void WindowBound::connect(gpointer instance, const char* signal, GCallback handler, gpointer data) {
  if (instance == nullptr || window_ == nullptr) return;
  GObjectPtr<GSignalGroup> group(g_signal_group_new(G_OBJECT_TYPE(instance)));
  // A group takes its handlers before its target.
  g_signal_group_connect(group.get(), signal, handler, data);
  g_signal_group_set_target(group.get(), instance);
  groups_.push_back(std::move(group));
}

void WindowBound::disconnect(gpointer instance) {
  for (const GObjectPtr<GSignalGroup>& group : groups_) {
    GObjectPtr<GObject> target(static_cast<GObject*>(g_signal_group_dup_target(group.get())));
    if (target.get() == instance) g_signal_group_set_target(group.get(), nullptr);
  }
}

void WindowBound::release() {
  // Only the targets are let go here: a group may be the one whose handler is running (the
  // window's destroy), and it is freed with the owner.
  for (const GObjectPtr<GSignalGroup>& group : groups_) {
    g_signal_group_set_target(group.get(), nullptr);
  }
  window_ = nullptr;
  view_ = nullptr;
}

void WindowBound::on_window_destroy(GtkWidget* /*widget*/, gpointer self) {
  auto* bound = static_cast<WindowBound*>(self);
  bound->release();
  if (bound->on_gone_) bound->on_gone_();
}

}  // namespace mirvo
