#include "platform/top_windows.h"

#include <exception>

namespace platform {
namespace {

std::wstring ClassName(HWND window) {
  wchar_t buffer[kClassNameBuffer];
  const int length = GetClassNameW(window, buffer, kClassNameBuffer);
  return std::wstring(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

struct Collection {
  std::vector<TopWindow> windows;
  std::exception_ptr failure;  // no exception may unwind through the system's enumeration
};

BOOL CALLBACK Collect(HWND window, LPARAM context) {
  auto& collection = *reinterpret_cast<Collection*>(context);
  try {
    collection.windows.push_back(TopWindow{window, ClassName(window)});
    return TRUE;
  } catch (...) {
    collection.failure = std::current_exception();
    return FALSE;
  }
}

}  // namespace

std::vector<TopWindow> ThreadTopWindows() {
  Collection collection;
  EnumThreadWindows(GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(&collection));
  if (collection.failure) std::rethrow_exception(collection.failure);
  return std::move(collection.windows);
}

HWND FindThreadTopWindow(std::wstring_view class_name) {
  for (const TopWindow& top : ThreadTopWindows()) {
    if (top.class_name == class_name) return top.window;
  }
  return nullptr;
}

}  // namespace platform
