// The current thread's top-level windows, to find the host's main window by its class.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Class names are read with a buffer of this many characters (its terminating NUL
// included), as the frameworks' host-window search does.
inline constexpr int kClassNameBuffer = 256;

struct TopWindow {
  HWND window;
  std::wstring class_name;  // at most kClassNameBuffer - 1 characters
};

// The current thread's top-level windows (visible or not) in the system's enumeration
// (Z) order, with their class names.
std::vector<TopWindow> ThreadTopWindows();

// The first of ThreadTopWindows() whose class name equals class_name exactly (case-sensitive),
// or null when none does.
HWND FindThreadTopWindow(std::wstring_view class_name);

}  // namespace platform
