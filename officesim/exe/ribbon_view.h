// The ribbon of the host's active window as real controls at the top of the main window: a
// row of tab selectors, then the selected tab's groups side by side, each with its controls in
// columns of three (as Office lays out small controls) and its caption below. The controls show
// what the ribbon's callbacks answered (the answers the ribbon caches); what a person does here
// is the script's ribbon action, through the same Perform.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "officesim/exe/ribbon_actions.h"
#include "officesim/exe/view_support.h"
#include "platform/unique_window.h"

namespace officesim {

class Host;

// What a person did in the window, as the script line that does the same; error: why the host
// refused it (empty: done).
struct UserAction {
  std::wstring line;
  std::wstring error;
};

class RibbonView : private EnterTarget {
 public:
  // Shows the ribbon in parent (not owned), whose procedure passes WM_COMMAND to OnCommand and
  // kViewRefreshMessage to Refresh.
  explicit RibbonView(HWND parent) noexcept : parent_(parent) {}
  RibbonView(const RibbonView&) = delete;
  RibbonView& operator=(const RibbonView&) = delete;

  void Show(Host& host) noexcept { host_ = &host; }

  // Redraws the ribbon when what it shows may have changed (RibbonHost::ShownKey); otherwise
  // nothing is asked of the add-ins. Deferred while a person's action runs. Never throws: a
  // failing callback shows as the ribbon answers without it.
  void Refresh() noexcept;

  // A child's WM_COMMAND; false when it is none of the view's controls.
  bool OnCommand(WPARAM wparam, LPARAM lparam) noexcept;

  // The height the ribbon takes at the top of the client area; 0 when the active window shows
  // no ribbon.
  int height() const noexcept { return height_; }
  // Command bars show where there is no ribbon, or on its Add-Ins tab.
  bool shows_bars() const noexcept { return shows_bars_; }

  // What a person did since the last call, in order.
  std::vector<UserAction> TakeActions() noexcept;

 private:
  enum class Role { Tab, Press, Field, List, Menu };
  struct Shown {
    platform::UniqueWindow window;
    HWND field = nullptr;  // the EDIT a person types into: the window, or a combo box's edit
    Role role = Role::Press;
    std::wstring element;
    ribbon::RibbonQuery control;  // how the action finds it: id and add-in
  };

  void Rebuild(ribbon::RibbonHost* ribbon, const std::wstring& key);
  int AddGroup(const ribbon::ShownControl& group, int left);
  int Measure(const ribbon::ShownControl& control) const;
  void AddControl(const ribbon::ShownControl& control, RECT slot);
  HWND AddShown(Role role, const ribbon::ShownControl& control, const wchar_t* window_class, const std::wstring& text,
                DWORD style, RECT place);
  void AddDecor(const std::wstring& text, DWORD style, RECT place);
  void OnEnter(HWND field) override;
  void Act(const Shown& shown, WORD code);
  void OpenMenu(const Shown& shown);
  void Run(const RibbonAction& action);
  void Settle() noexcept;

  HWND parent_;
  Host* host_ = nullptr;
  const void* shown_ribbon_ = nullptr;
  std::wstring shown_key_;
  std::vector<platform::UniqueWindow> decor_;  // captions, labels, group lines
  std::vector<Shown> shown_;
  int height_ = 0;
  bool shows_bars_ = true;
  int acting_ = 0;
  bool refreshing_ = false;
  std::vector<UserAction> actions_;
};

}  // namespace officesim
