#include "window_bound.h"

#include <utility>

namespace mirvo {

WindowBound::WindowBound(GtkWindow* window, WebKitWebView* view, std::function<void()> on_gone)
    : window_(window), view_(view), on_gone_(std::move(on_gone)) {
  destroy_handler_ = g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroy), this);
}

WindowBound::~WindowBound() { release(); }

GSignalGroup* WindowBound::group_of(gpointer instance) const {
  for (const GObjectPtr<GSignalGroup>& group : groups_) {
    g_autoptr(GObject) target = static_cast<GObject*>(g_signal_group_dup_target(group.get()));
    if (target == instance) return group.get();
  }
  return nullptr;
}

void WindowBound::connect(gpointer instance, std::initializer_list<Handler> handlers,
                          gpointer data) {
  if (instance == nullptr || window_ == nullptr) return;
  if (group_of(instance) != nullptr) {
    g_critical("WindowBound: %s already has its handlers", G_OBJECT_TYPE_NAME(instance));
    return;
  }
  GObjectPtr<GSignalGroup> group(g_signal_group_new(G_OBJECT_TYPE(instance)));
  for (const Handler& h : handlers) g_signal_group_connect(group.get(), h.signal, h.callback, data);
  g_signal_group_set_target(group.get(), instance);
  groups_.push_back(std::move(group));
}

void WindowBound::disconnect(gpointer instance) {
  // The group itself stays: its handler may be the one that is running.
  if (GSignalGroup* group = group_of(instance)) g_signal_group_set_target(group, nullptr);
}

void WindowBound::release() {
  // Only the targets are let go here: a group may be the one whose handler is running (the
  // window's destroy), and it is freed with the owner.
  for (const GObjectPtr<GSignalGroup>& group : groups_) {
    g_signal_group_set_target(group.get(), nullptr);
  }
  if (window_ != nullptr) g_clear_signal_handler(&destroy_handler_, window_);
  window_ = nullptr;
  view_ = nullptr;
}

void WindowBound::on_window_destroy(GtkWidget* /*widget*/, gpointer self) {
  auto* bound = static_cast<WindowBound*>(self);
  bound->release();
  if (bound->on_gone_) bound->on_gone_();
}

}  // namespace mirvo
