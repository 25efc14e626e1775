// Owners for GObject references kept beyond one scope (a member, a value handed on), and for
// C++ objects lent to GLib. A reference or a string that lives in one scope is held with
// g_autoptr or g_autofree instead.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace mirvo {

// Owns one reference to a GObject and drops it when destroyed.
template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference that the caller owns (a "transfer full" return value).
  explicit GObjectPtr(T* owned) : ptr_(owned) {}
  GObjectPtr(const GObjectPtr& other) : ptr_(other.ptr_) {
    if (ptr_ != nullptr) g_object_ref(ptr_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~GObjectPtr() {
    if (ptr_ != nullptr) g_object_unref(ptr_);
  }

  // Adds a reference to an object that the caller does not own ("transfer none").
  static GObjectPtr ref(T* borrowed) {
    if (borrowed != nullptr) g_object_ref(borrowed);
    return GObjectPtr(borrowed);
  }

  T* get() const { return ptr_; }
  T* release() { return std::exchange(ptr_, nullptr); }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

// The destroy notify for a C++ object handed to GLib with std::unique_ptr::release().
template <typename T>
void destroy_owned(gpointer p) {
  std::default_delete<T>()(static_cast<T*>(p));
}

// Takes back ownership of a C++ object that GLib hands over (user data, a task's pointer).
template <typename T>
std::unique_ptr<T> adopt_owned(gpointer p) {
  return std::unique_ptr<T>(static_cast<T*>(p));
}

}  // namespace mirvo
