// The command bars of the host's active window as real controls in the main window: a row
// per visible bar (its name, then its controls), so a person can type, choose and click as
// in Office. What a person does here goes through the same user actions as the driver's.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "officesim/commandbars/command_bars.h"
#include "officesim/exe/view_support.h"
#include "platform/unique_window.h"

namespace officesim {

class Host;

namespace commandbars {
struct BarNode;
struct ControlNode;
}  // namespace commandbars

class BarView : private EnterTarget {
 public:
  // The posted message that makes the parent call Refresh once the current message is done.
  static constexpr UINT kRefreshMessage = kViewRefreshMessage;

  // Shows bars in parent (not owned), whose procedure passes WM_COMMAND to OnCommand and
  // kRefreshMessage to Refresh.
  explicit BarView(HWND parent) noexcept : parent_(parent) {}
  BarView(const BarView&) = delete;
  BarView& operator=(const BarView&) = delete;

  // From now on the view shows host's active bars and acts on them.
  void Show(Host& host) noexcept { host_ = &host; }
  // Where the rows begin, and whether they show at all (a ribbon shows the add-ins' bars only
  // on its Add-Ins tab); Refresh draws them there.
  void Place(int top, bool shown) noexcept {
    top_ = top;
    placed_ = shown;
  }

  // Brings the child controls in line with the bars: rebuilt when bars or controls came,
  // went, showed, hid or changed caption or list; otherwise texts, choices and enabled
  // states are updated in place (the windows, and the focus, stay). Deferred while a user
  // action is running (an add-in may pump messages inside its event). Never throws.
  void Refresh() noexcept;

  // A child's WM_COMMAND; false when it is none of the view's controls.
  bool OnCommand(WPARAM wparam, LPARAM lparam) noexcept;

  // The driver types: the text goes into the field that shows the control and Enter is
  // pressed there, as a person would. Answers what the commit answered, or nothing when the
  // view shows no field for the control (then the caller commits through the model).
  std::optional<bool> TypeAndCommit(const ControlQuery& control, const std::wstring& text);

 private:
  struct Shown {
    platform::UniqueWindow window;
    HWND field = nullptr;  // the EDIT a person types into: the window, or a combo box's edit
    ControlQuery place;    // bar name and position path: how the user actions find it
    long type = 0;
    std::weak_ptr<commandbars::ControlNode> node;
    // The model's values as last shown: a field is set again only when the model's value
    // changed, so text a person is still typing stays.
    std::wstring text;
    long list_index = 0;
    bool enabled = true;
  };

  std::wstring Layout() const;
  void Rebuild();
  void Update();
  void AddRow(const commandbars::BarNode& bar, bool ribbon, int top);
  HWND AddChild(const wchar_t* window_class, const std::wstring& text, DWORD style, RECT place);
  void OnEnter(HWND field) override;
  void Act(const Shown& shown, WORD code);
  void OpenPopup(const Shown& shown);
  void Settle() noexcept;

  HWND parent_;
  Host* host_ = nullptr;
  int top_ = 4;
  bool placed_ = true;
  const void* shown_model_ = nullptr;
  std::wstring shown_layout_;
  std::vector<platform::UniqueWindow> labels_;
  std::vector<Shown> shown_;
  int acting_ = 0;
  std::optional<bool> last_commit_;
};

}  // namespace officesim
