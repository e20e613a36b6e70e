// The host program's main window: a top-level window of the host's class on the UI thread,
// made before any add-in loads, as the frameworks expect to find it.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "office/hosts.h"
#include "officesim/exe/bar_view.h"
#include "officesim/exe/ribbon_view.h"
#include "platform/unique_window.h"

namespace officesim {

class MainWindow {
 public:
  // Registers the host's window class and makes the window, shown as show says (SW_...).
  // platform::Win32Error when either fails.
  MainWindow(office::TvntOfficeHostApp kind, int show);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND get() const noexcept { return window_.get(); }
  // The user asked to close the window; it stays until the host program ends.
  bool close_requested() const noexcept { return close_requested_; }

  // The window shows the ribbon (Office 2007 and later) and the command bars of host's active
  // window and acts on them.
  void ShowBars(Host& host) noexcept {
    ribbon_->Show(host);
    bars_->Show(host);
  }
  // Brings the ribbon and bars shown in line with the host's (after a script command, ...).
  void RefreshBars() noexcept;
  // Told, once the window is redrawn after them, what a person did on the ribbon (null: no one).
  void OnUserActions(std::function<void(const std::vector<UserAction>&)> observer) noexcept {
    observer_ = std::move(observer);
  }
  // Types into the field showing the control and presses Enter; nothing when none shows it.
  std::optional<bool> TypeAndCommit(const ControlQuery& control, const std::wstring& text) {
    return bars_->TypeAndCommit(control, text);
  }
  // Writes the client area as it looks, the bars' controls in it, to a .bmp file. platform::Win32Error
  // when it cannot be drawn or written.
  void Screenshot(const std::wstring& path) const;

  // Handles the messages waiting on this thread, then returns.
  static void PumpMessages() noexcept;
  // Handles messages for about milliseconds, or until the window is asked to close.
  void Wait(DWORD milliseconds) noexcept;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  void EraseBackground(HDC dc) const noexcept;
  void Refreshed() noexcept;

  bool close_requested_ = false;
  platform::UniqueWindow window_;
  // Destroyed before window_: their controls are its children.
  std::unique_ptr<BarView> bars_;
  std::unique_ptr<RibbonView> ribbon_;
  std::function<void(const std::vector<UserAction>&)> observer_;
};

// The class name and caption of a window, read back from the system.
std::wstring ClassNameOf(HWND window);
std::wstring CaptionOf(HWND window);

}  // namespace officesim
