#include "platform/dialogs.h"

#include <algorithm>
#include <atomic>

#include "platform/win32_error.h"

namespace platform {
namespace {

std::atomic<HWND> dialog_owner{nullptr};
std::atomic<Dialogs*> current_dialogs{nullptr};

HWND UsableOwner() noexcept {
  HWND owner = DialogOwner();
  return owner != nullptr && IsWindow(owner) ? owner : nullptr;
}

bool IsDialogWindow(HWND window) noexcept {
  wchar_t name[16];
  return GetClassNameW(window, name, 16) > 0 && lstrcmpW(name, L"#32770") == 0;
}

// Centres the first dialog this thread creates while it lives. MessageBoxW places its box
// itself in WM_INITDIALOG, so the box must be moved right after that message, before it shows.
// A CBT hook sees the box made and removes itself at once; the box's window procedure is wrapped
// until its WM_INITDIALOG has run, then put back. Nothing of ours runs for the rest of the
// box's life, and no hook sees the messages of its making: a hook on every message (as
// WH_CALLWNDPROCRET would be) costs about 200 calls into the hook chain per box.
class CentringHook {
 public:
  explicit CentringHook(HWND owner) noexcept : owner_(owner), outer_(active_) {
    active_ = this;
    hook_ = SetWindowsHookExW(WH_CBT, Procedure, nullptr, GetCurrentThreadId());
  }
  ~CentringHook() {
    Unhook();
    Unwrap();
    active_ = outer_;
  }
  CentringHook(const CentringHook&) = delete;
  CentringHook& operator=(const CentringHook&) = delete;

 private:
  static constexpr wchar_t kProperty[] = L"vnt.CentringHook";

  static LRESULT CALLBACK Procedure(int code, WPARAM wparam, LPARAM lparam) {
    const LRESULT result = CallNextHookEx(nullptr, code, wparam, lparam);
    CentringHook* hook = active_;
    if (code == HCBT_CREATEWND && result == 0 && hook != nullptr && hook->hook_ != nullptr) {
      const HWND window = reinterpret_cast<HWND>(wparam);
      if (IsDialogWindow(window)) {
        hook->Unhook();
        hook->Wrap(window);
      }
    }
    return result;
  }

  static LRESULT CALLBACK BoxProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* hook = static_cast<CentringHook*>(GetPropW(window, kProperty));
    if (hook == nullptr || hook->previous_ == nullptr) return DefDlgProcW(window, message, wparam, lparam);
    const WNDPROC previous = hook->previous_;
    if (message == WM_NCDESTROY) hook->Unwrap();
    const LRESULT result = CallWindowProcW(previous, window, message, wparam, lparam);
    if (message == WM_INITDIALOG) {
      CentreWindow(window, hook->owner_);
      hook->Unwrap();
    }
    return result;
  }

  void Wrap(HWND box) noexcept {
    if (!SetPropW(box, kProperty, this)) return;
    box_ = box;
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BoxProcedure)));
    if (previous_ == nullptr) Unwrap();
  }

  // Puts the box's own window procedure back (only where ours is still the one installed).
  void Unwrap() noexcept {
    if (box_ == nullptr) return;
    if (previous_ != nullptr &&
        GetWindowLongPtrW(box_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&BoxProcedure)) {
      SetWindowLongPtrW(box_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    }
    RemovePropW(box_, kProperty);
    box_ = nullptr;
    previous_ = nullptr;
  }

  void Unhook() noexcept {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
  }

  // The innermost message box of this thread (one may open inside another's modal loop).
  static thread_local CentringHook* active_;

  HWND owner_;
  CentringHook* outer_;
  HHOOK hook_ = nullptr;
  HWND box_ = nullptr;
  WNDPROC previous_ = nullptr;
};

thread_local CentringHook* CentringHook::active_ = nullptr;

class Win32DialogsImpl final : public Dialogs {
 public:
  int ShowMessageBox(std::wstring_view text, std::wstring_view caption, unsigned flags) override {
    HWND owner = UsableOwner();
    // Without an owner, keep the box modal to the whole thread rather than to nothing.
    if (owner == nullptr && (flags & (MB_SYSTEMMODAL | MB_TASKMODAL)) == 0) flags |= MB_TASKMODAL;
    const std::wstring shown_text(text);
    const std::wstring shown_caption(caption);
    CentringHook centring(owner);
    const int answer = MessageBoxW(owner, shown_text.c_str(), shown_caption.c_str(), flags);
    if (answer == 0) ThrowLastError(L"Cannot show the message box");
    return answer;
  }

  DialogButton ShowMessageDialog(const MessageDialog& dialog) override {
    return ShowWin32MessageDialog(dialog, UsableOwner());
  }
};

}  // namespace

void SetDialogOwner(HWND owner) noexcept { dialog_owner = owner; }

HWND DialogOwner() noexcept { return dialog_owner; }

Dialogs& Win32Dialogs() noexcept {
  static Win32DialogsImpl dialogs;
  return dialogs;
}

Dialogs& CurrentDialogs() noexcept {
  Dialogs* dialogs = current_dialogs;
  return dialogs != nullptr ? *dialogs : Win32Dialogs();
}

Dialogs* SetDialogs(Dialogs* replacement) noexcept {
  Dialogs* previous = current_dialogs.exchange(replacement);
  return previous != nullptr ? previous : &Win32Dialogs();
}

void CentreWindow(HWND window, HWND owner) noexcept {
  RECT box{};
  if (!GetWindowRect(window, &box)) return;
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  RECT area{};
  if (owner == nullptr || !GetWindowRect(owner, &area)) {
    MONITORINFO screen{sizeof screen};
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &screen);
    area = screen.rcWork;
  }
  int x = area.left + (area.right - area.left - width) / 2;
  int y = area.top + (area.bottom - area.top - height) / 2;
  // Keep the box fully visible: an owner near the edge must not push it off the monitor.
  MONITORINFO monitor{sizeof monitor};
  if (GetMonitorInfoW(MonitorFromRect(&area, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& work = monitor.rcWork;
    x = std::max<int>(work.left, std::min<int>(x, work.right - width));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - height));
  }
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace platform
