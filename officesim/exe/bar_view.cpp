#include "officesim/exe/bar_view.h"

#include <algorithm>
#include <cstdint>

#include "officesim/commandbars/model.h"
#include "officesim/hosts/host.h"
#include "platform/bitmap.h"

namespace officesim {

namespace {

using commandbars::ControlNode;
using commandbars::ControlPtr;

constexpr int kMargin = 4;
constexpr int kRowHeight = 28;
constexpr int kFieldHeight = 22;
constexpr int kLabelWidth = 150;
constexpr int kDroppedHeight = 160;  // a combo box's height with its list open
constexpr int kFirstChildId = 100;

// A host with a ribbon (Office 2007 and later) draws no built-in bars: its Add-Ins tab shows
// the add-ins' own bars, and their controls on built-in bars as "Menu Commands" and "Toolbar
// Commands" (as the ribbon lists them).
bool ShownInRow(const commandbars::BarNode& bar, const ControlNode& control, bool ribbon) {
  return control.visible && !(ribbon && bar.built_in && control.built_in);
}

// Bars a person sees as rows: shown ones, not the context menus (popup bars); with a ribbon,
// built-in bars only for the add-ins' controls on them.
bool ShownAsRow(const commandbars::BarNode& bar, bool ribbon) {
  if (ribbon && bar.built_in) {
    return std::any_of(bar.controls.begin(), bar.controls.end(),
                       [&](const ControlPtr& control) { return ShownInRow(bar, *control, ribbon); });
  }
  return bar.visible && bar.position != commandbars::msoBarPopup;
}

std::wstring RowLabel(const commandbars::BarNode& bar, bool ribbon) {
  if (ribbon && bar.built_in) return bar.menu_bar ? L"Menu Commands" : L"Toolbar Commands";
  return bar.name;
}

std::wstring PopupCaption(const ControlNode& control) { return control.caption + L" \u00BB"; }

// The controls of a popup as menu items: buttons by command id (1-based index into places),
// popups as submenus, boxes grayed (a menu cannot hold them).
void FillMenu(HMENU menu, const ControlNode& popup, const ControlQuery& popup_place,
              std::vector<ControlQuery>& places) {
  for (size_t i = 0; i < popup.controls.size(); ++i) {
    const ControlNode& control = *popup.controls[i];
    if (!control.visible) continue;
    ControlQuery place = popup_place;
    place.position.push_back(static_cast<int>(i) + 1);
    const UINT enabled = control.enabled ? MF_ENABLED : MF_GRAYED;
    if (control.is_popup()) {
      UniqueMenu sub;
      FillMenu(sub.get(), control, place, places);
      if (AppendMenuW(menu, MF_POPUP | enabled, reinterpret_cast<UINT_PTR>(sub.get()), control.caption.c_str())) {
        sub.release();
      }
    } else if (control.is_button()) {
      places.push_back(place);
      AppendMenuW(menu, MF_STRING | enabled, places.size(), control.caption.c_str());
    } else {
      AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, control.caption.c_str());
    }
  }
}

commandbars::ModelImpl* ModelOf(Host* host) {
  if (host == nullptr) return nullptr;
  // The host's own bar sets; a test's other kind of model is not shown.
  return dynamic_cast<commandbars::ModelImpl*>(host->ActiveBars());
}

}  // namespace

void BarView::Refresh() noexcept {
  if (acting_ > 0) return;  // Settle refreshes once the action is done
  try {
    if (ModelOf(host_) != shown_model_ || Layout() != shown_layout_) {
      Rebuild();
    } else {
      Update();
    }
  } catch (...) {
    // Out of memory or windows: the view stays as it was, the bars themselves are unharmed.
  }
}

// What decides the windows and their places: the rows, and in each the shown controls, each
// node by identity, kind, caption, width and list.
std::wstring BarView::Layout() const {
  const commandbars::ModelImpl* model = ModelOf(host_);
  std::wstring layout = std::to_wstring(top_);
  if (model == nullptr || !placed_) return layout;
  const bool ribbon = host_->Ribbon() != nullptr;
  for (const auto& bar : model->bars()) {
    if (!ShownAsRow(*bar, ribbon)) continue;
    layout += L"\x1" + bar->name;
    for (const ControlPtr& control : bar->controls) {
      if (!ShownInRow(*bar, *control, ribbon)) continue;
      layout += L"\x2" + std::to_wstring(reinterpret_cast<std::uintptr_t>(control.get())) + L" " +
                std::to_wstring(control->type) + L" " + std::to_wstring(control->width) + L" " + control->caption;
      for (const std::wstring& item : control->combo.items) layout += L"\x3" + item;
    }
  }
  return layout;
}

void BarView::Rebuild() {
  // The field being typed into keeps the focus across the rebuild, found again by its place.
  std::optional<ControlQuery> focused;
  const HWND focus = GetFocus();
  for (const Shown& shown : shown_) {
    if (focus != nullptr && (shown.window.get() == focus || shown.field == focus)) focused = shown.place;
  }
  shown_.clear();
  labels_.clear();
  commandbars::ModelImpl* model = ModelOf(host_);
  shown_model_ = model;
  shown_layout_ = Layout();
  if (model != nullptr && placed_) {
    int top = top_;
    const bool ribbon = host_->Ribbon() != nullptr;
    for (const auto& bar : model->bars()) {
      if (!ShownAsRow(*bar, ribbon)) continue;
      AddRow(*bar, ribbon, top);
      top += kRowHeight;
    }
  }
  for (const Shown& shown : shown_) {
    if (focused && shown.place.bar == focused->bar && shown.place.position == focused->position) {
      SetFocus(shown.field != nullptr ? shown.field : shown.window.get());
    }
  }
  InvalidateRect(parent_, nullptr, TRUE);
}

void BarView::Update() {
  for (Shown& shown : shown_) {
    const auto node = shown.node.lock();
    if (!node) continue;
    if (node->enabled != shown.enabled) {
      shown.enabled = node->enabled;
      EnableWindow(shown.window.get(), shown.enabled);
    }
    if (node->is_button() || node->is_popup()) continue;
    if (node->combo.list_index != shown.list_index && node->type != office::msoControlEdit) {
      shown.list_index = node->combo.list_index;
      SendMessageW(shown.window.get(), CB_SETCURSEL, static_cast<WPARAM>(shown.list_index - 1), 0);
    }
    if (node->combo.text != shown.text) {
      shown.text = node->combo.text;
      if (shown.field != nullptr) SetWindowTextW(shown.field, shown.text.c_str());
    }
  }
}

void BarView::AddRow(const commandbars::BarNode& bar, bool ribbon, int top) {
  labels_.emplace_back(AddChild(L"STATIC", RowLabel(bar, ribbon), SS_LEFT | SS_CENTERIMAGE,
                                {kMargin, top, kLabelWidth, top + kFieldHeight}));
  int left = kMargin + kLabelWidth + kMargin;
  const std::vector<ControlPtr>& controls = bar.controls;
  for (size_t i = 0; i < controls.size(); ++i) {
    const ControlNode& control = *controls[i];
    if (!ShownInRow(bar, control, ribbon)) continue;
    Shown shown;
    shown.place.bar = bar.name;
    shown.place.position = {static_cast<int>(i) + 1};
    shown.type = control.type;
    shown.node = controls[i];
    shown.text = control.combo.text;
    shown.list_index = control.combo.list_index;
    shown.enabled = control.enabled;
    const int width = control.is_button() || control.is_popup()
                          ? TextWidth(parent_, control.is_popup() ? PopupCaption(control) : control.caption) + 16
                          : std::max<int>(control.width, 40);
    const RECT place{left, top, left + width, top + kFieldHeight};
    HWND window = nullptr;
    if (control.is_button()) {
      window = AddChild(L"BUTTON", control.caption, BS_PUSHBUTTON | WS_TABSTOP, place);
    } else if (control.is_popup()) {
      window = AddChild(L"BUTTON", PopupCaption(control), BS_PUSHBUTTON | WS_TABSTOP, place);
    } else if (control.type == office::msoControlEdit) {
      window = AddChild(L"EDIT", control.combo.text, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, place);
      shown.field = window;
    } else {
      const bool editable = control.type == office::msoControlComboBox;
      const RECT dropped{place.left, place.top, place.right, place.top + kDroppedHeight};
      window =
          AddChild(L"COMBOBOX", L"",
                   (editable ? CBS_DROPDOWN | CBS_AUTOHSCROLL : CBS_DROPDOWNLIST) | WS_VSCROLL | WS_TABSTOP, dropped);
      for (const std::wstring& item : control.combo.items) {
        SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
      }
      SendMessageW(window, CB_SETCURSEL, static_cast<WPARAM>(control.combo.list_index - 1), 0);
      if (editable) {
        SetWindowTextW(window, control.combo.text.c_str());
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        if (GetComboBoxInfo(window, &info)) shown.field = info.hwndItem;
      }
    }
    shown.window.reset(window);
    EnableWindow(window, control.enabled);
    SetWindowLongPtrW(window, GWLP_ID, static_cast<LONG_PTR>(kFirstChildId + shown_.size()));
    if (shown.field != nullptr) CommitOnEnter(shown.field, *this);
    shown_.push_back(std::move(shown));
    left += width + kMargin;
  }
}

HWND BarView::AddChild(const wchar_t* window_class, const std::wstring& text, DWORD style, RECT place) {
  return AddChildWindow(parent_, window_class, text, style, place);
}

void BarView::OnEnter(HWND field) {
  const auto shown = std::find_if(shown_.begin(), shown_.end(), [&](const Shown& each) { return each.field == field; });
  if (shown == shown_.end() || host_ == nullptr) return;
  const ControlQuery place = shown->place;
  const std::wstring text = FieldText(field);
  ++acting_;
  try {
    last_commit_ = host_->TypeAndCommit(place, text);
  } catch (...) {
    last_commit_ = false;
  }
  Settle();
}

bool BarView::OnCommand(WPARAM wparam, LPARAM lparam) noexcept {
  const int id = LOWORD(wparam);
  if (id < kFirstChildId || static_cast<size_t>(id - kFirstChildId) >= shown_.size()) return false;
  const Shown& shown = shown_[static_cast<size_t>(id - kFirstChildId)];
  if (shown.window.get() != reinterpret_cast<HWND>(lparam)) return false;
  ++acting_;
  try {
    Act(shown, HIWORD(wparam));
  } catch (...) {
    // An action the host could not carry out leaves the bars as they were.
  }
  Settle();
  return true;
}

void BarView::Act(const Shown& shown, WORD code) {
  if (host_ == nullptr) return;
  const ControlQuery place = shown.place;  // the view may be rebuilt while an add-in runs
  if (code == BN_CLICKED && shown.type == office::msoControlButton) {
    host_->Click(place);
  } else if (code == BN_CLICKED && shown.type == office::msoControlPopup) {
    OpenPopup(shown);
  } else if (code == CBN_SELCHANGE) {
    const LRESULT chosen = SendMessageW(shown.window.get(), CB_GETCURSEL, 0, 0);
    if (chosen != CB_ERR) host_->Select(place, static_cast<int>(chosen) + 1);
  }
}

// Opening a popup fires its Click, then its controls show as a menu; a chosen button clicks.
void BarView::OpenPopup(const Shown& shown) {
  const ControlQuery place = shown.place;
  RECT rect{};
  GetWindowRect(shown.window.get(), &rect);
  if (!host_->Click(place)) return;
  commandbars::ModelImpl* model = ModelOf(host_);
  const ControlPtr popup = model != nullptr ? model->Resolve(place) : nullptr;
  if (!popup || !popup->is_popup()) return;
  UniqueMenu menu;
  std::vector<ControlQuery> places;
  FillMenu(menu.get(), *popup, place, places);
  // A menu tracks only for the foreground window; another window may hold it by now.
  SetForegroundWindow(parent_);
  const int chosen = TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, rect.left, rect.bottom, 0,
                                    parent_, nullptr);
  if (chosen > 0 && static_cast<size_t>(chosen) <= places.size()) host_->Click(places[static_cast<size_t>(chosen) - 1]);
}

// After an action the bars may have changed: refresh once the message that acted is done,
// since the field or button that acted may be gone in the new view.
void BarView::Settle() noexcept {
  --acting_;
  if (acting_ == 0) PostMessageW(parent_, kRefreshMessage, 0, 0);
}

std::optional<bool> BarView::TypeAndCommit(const ControlQuery& control, const std::wstring& text) {
  Refresh();
  commandbars::ModelImpl* model = ModelOf(host_);
  if (model == nullptr) return std::nullopt;
  const ControlPtr node = model->Resolve(control);
  if (!node) return std::nullopt;
  const auto shown = std::find_if(shown_.begin(), shown_.end(), [&](const Shown& each) {
    return each.field != nullptr && each.node.lock() == node && IsWindowEnabled(each.window.get());
  });
  if (shown == shown_.end()) return std::nullopt;
  const HWND field = shown->field;
  last_commit_.reset();
  SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(field, WM_KEYDOWN, VK_RETURN, 0);
  // Shown, the field decides: an Enter that committed nothing answers false.
  const bool committed = last_commit_.value_or(false);
  Refresh();
  return committed;
}

}  // namespace officesim
