// What the main window's views share: the font and child windows they draw with, menus they
// own while tracking, and the fields in which Enter commits what was typed.
#pragma once

#include <windows.h>

#include <string>

namespace officesim {

// The posted message that makes the main window refresh its views once the current message is
// done (after a person's action, whose control may be gone in the new view).
constexpr UINT kViewRefreshMessage = WM_APP + 0x51;

HFONT ViewFont();
// The width text takes in the view's font.
int TextWidth(HWND window, const std::wstring& text);
// A visible child of parent in the view's font; null when it cannot be made.
HWND AddChildWindow(HWND parent, const wchar_t* window_class, const std::wstring& text, DWORD style, RECT place);

class UniqueMenu {
 public:
  UniqueMenu() : menu_(CreatePopupMenu()) {}
  ~UniqueMenu() {
    if (menu_ != nullptr) DestroyMenu(menu_);
  }
  UniqueMenu(const UniqueMenu&) = delete;
  UniqueMenu& operator=(const UniqueMenu&) = delete;
  HMENU get() const noexcept { return menu_; }
  // The menu now belongs to the menu it was appended to.
  HMENU release() noexcept {
    HMENU menu = menu_;
    menu_ = nullptr;
    return menu;
  }

 private:
  HMENU menu_;
};

// Told when Enter is pressed in one of its fields.
class EnterTarget {
 public:
  virtual void OnEnter(HWND field) = 0;

 protected:
  ~EnterTarget() = default;
};

// Enter in a single-line field reaches only the field: its procedure is wrapped so that Enter
// tells target (which must outlive the field) instead of beeping.
void CommitOnEnter(HWND field, EnterTarget& target);

// The field's text as typed.
std::wstring FieldText(HWND field);

}  // namespace officesim
