// Thin owners for GLib and GObject references, and for C++ objects lent to GLib.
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

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
// Owns a string or buffer allocated by GLib.
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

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
