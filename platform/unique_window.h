// Owner of a window this code created: destroyed on destruction. Move-only.
// NOTE: a window can only be destroyed by the thread that created it; keep the owner there.
#pragma once

#include <windows.h>

namespace platform {

class UniqueWindow {
 public:
  UniqueWindow() noexcept = default;
  explicit UniqueWindow(HWND window) noexcept : window_(window) {}
  ~UniqueWindow() { reset(); }

  UniqueWindow(UniqueWindow&& other) noexcept : window_(other.release()) {}
  UniqueWindow& operator=(UniqueWindow&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueWindow(const UniqueWindow&) = delete;
  UniqueWindow& operator=(const UniqueWindow&) = delete;

  HWND get() const noexcept { return window_; }
  explicit operator bool() const noexcept { return window_ != nullptr; }
  HWND release() noexcept {
    HWND window = window_;
    window_ = nullptr;
    return window;
  }
  void reset(HWND window = nullptr) noexcept {
    if (window_ != nullptr && window_ != window) DestroyWindow(window_);
    window_ = window;
  }

 private:
  HWND window_ = nullptr;
};

}  // namespace platform
