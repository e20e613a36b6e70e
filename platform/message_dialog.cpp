// The message dialog: a dialog made from an in-memory template (class "#32770", its text in
// the static control 0xFFFF, as a message box has), laid out for its text and buttons when
// it initialises. MessageBoxW cannot show arbitrary buttons in a chosen order.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/dialogs.h"
#include "platform/win32_error.h"

namespace platform {
namespace {

constexpr WORD kIconId = 20;
constexpr WORD kTextId = 0xFFFF;
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kStaticClass = 0x0082;

// The in-memory form of a dialog template: WORDs, with each item DWORD-aligned.
class DialogTemplate {
 public:
  DialogTemplate(DWORD style, WORD items) {
    Dword(style);
    Dword(0);  // extended style
    words_.push_back(items);
    for (int i = 0; i < 4; ++i) words_.push_back(0);  // x, y, cx, cy: set when it initialises
    words_.push_back(0);                              // no menu
    words_.push_back(0);                              // the standard dialog class
    Text(L"");                                        // title: set when it initialises
    words_.push_back(8);                              // font size (DS_SETFONT)
    Text(L"MS Shell Dlg");
  }

  void Item(DWORD style, WORD id, WORD window_class, std::wstring_view title) {
    if (words_.size() % 2 != 0) words_.push_back(0);
    Dword(style);
    Dword(0);  // extended style
    for (int i = 0; i < 4; ++i) words_.push_back(0);
    words_.push_back(id);
    words_.push_back(0xFFFF);
    words_.push_back(window_class);
    Text(title);
    words_.push_back(0);  // no creation data
  }

  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Dword(DWORD value) {
    words_.push_back(LOWORD(value));
    words_.push_back(HIWORD(value));
  }
  void Text(std::wstring_view text) {
    words_.insert(words_.end(), text.begin(), text.end());
    words_.push_back(0);
  }

  // Vector storage starts aligned for any scalar, so the template is DWORD-aligned as the
  // dialog manager requires.
  std::vector<WORD> words_;
};

std::wstring_view KindTitle(DialogKind kind) {
  switch (kind) {
    case DialogKind::Warning:
      return L"Warning";
    case DialogKind::Error:
      return L"Error";
    case DialogKind::Information:
      return L"Information";
    case DialogKind::Confirmation:
      return L"Confirm";
    case DialogKind::Custom:
      break;
  }
  return L"";
}

const wchar_t* KindIcon(DialogKind kind) {
  switch (kind) {
    case DialogKind::Warning:
      return IDI_WARNING;
    case DialogKind::Error:
      return IDI_ERROR;
    case DialogKind::Information:
      return IDI_INFORMATION;
    case DialogKind::Confirmation:
      return IDI_QUESTION;
    case DialogKind::Custom:
      break;
  }
  return nullptr;
}

// The buttons to show: in the order asked, each once, OK when none was asked.
std::vector<DialogButton> ShownButtons(const std::vector<DialogButton>& asked) {
  std::vector<DialogButton> shown;
  for (DialogButton button : asked) {
    if (std::find(shown.begin(), shown.end(), button) == shown.end()) shown.push_back(button);
  }
  if (shown.empty()) shown.push_back(DialogButton::Ok);
  return shown;
}

struct DialogState {
  const MessageDialog* dialog;
  std::vector<DialogButton> buttons;
  HWND owner;
};

SIZE MeasureText(HWND dialog, const std::wstring& text, int max_width, UINT format) {
  WindowDc dc(dialog);
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  SelectedObject selected(dc.get(), font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
  RECT rect{0, 0, max_width, 0};
  DrawTextW(dc.get(), text.empty() ? L" " : text.c_str(), text.empty() ? 1 : -1, &rect,
            format | DT_CALCRECT | DT_NOPREFIX);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// Each button as wide as the standard button, or as its caption needs.
std::vector<int> ButtonWidths(HWND window, const DialogState& state, int standard_width, int padding) {
  std::vector<int> widths;
  for (DialogButton button : state.buttons) {
    const SIZE caption = MeasureText(window, std::wstring(ButtonCaption(button)), 1000, DT_SINGLELINE);
    widths.push_back(std::max<int>(standard_width, caption.cx + 2 * padding));
  }
  return widths;
}

// Sizes and places the controls for the text and the buttons, then centres the dialog.
void Layout(HWND window, const DialogState& state) {
  RECT units{7, 7, 50, 14};  // margin and button size in dialog units
  MapDialogRect(window, &units);
  const int margin = units.left;
  const int button_height = units.bottom;
  MONITORINFO monitor{sizeof monitor};
  GetMonitorInfoW(MonitorFromWindow(state.owner != nullptr ? state.owner : window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const int max_text_width = std::max<int>(200, (monitor.rcWork.right - monitor.rcWork.left) / 2);

  HWND icon = GetDlgItem(window, kIconId);
  const SIZE icon_size = icon != nullptr ? SIZE{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)} : SIZE{0, 0};
  const SIZE text = MeasureText(window, state.dialog->text, max_text_width, DT_WORDBREAK | DT_EXPANDTABS);
  const int text_left = margin + (icon != nullptr ? icon_size.cx + margin : 0);
  const int body_height = std::max<int>(icon_size.cy, text.cy);

  const std::vector<int> widths = ButtonWidths(window, state, units.right, margin);
  int buttons_width = 0;
  for (int width : widths) buttons_width += width;
  buttons_width += static_cast<int>(widths.size() - 1) * (margin / 2);
  const int client_width = std::max<int>(text_left + text.cx, margin + buttons_width) + margin;
  const int client_height = margin + body_height + margin + button_height + margin;

  if (icon != nullptr) MoveWindow(icon, margin, margin, icon_size.cx, icon_size.cy, FALSE);
  MoveWindow(GetDlgItem(window, kTextId), text_left, margin + (body_height - text.cy) / 2, text.cx, text.cy, FALSE);
  int x = (client_width - buttons_width) / 2;
  for (size_t i = 0; i < state.buttons.size(); ++i) {
    MoveWindow(GetDlgItem(window, static_cast<int>(state.buttons[i])), x, client_height - margin - button_height,
               widths[i], button_height, FALSE);
    x += widths[i] + margin / 2;
  }
  RECT frame{0, 0, client_width, client_height};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
  SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CentreWindow(window, state.owner);
}

void Initialise(HWND window, const DialogState& state) {
  const MessageDialog& dialog = *state.dialog;
  // Texts go in here, not in the template: a NUL inside them would corrupt the template.
  const std::wstring caption = dialog.caption.empty() ? std::wstring(KindTitle(dialog.kind)) : dialog.caption;
  SetWindowTextW(window, caption.c_str());
  SetDlgItemTextW(window, kTextId, dialog.text.c_str());
  if (const wchar_t* icon = KindIcon(dialog.kind)) {
    SendDlgItemMessageW(window, kIconId, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, icon)), 0);
  }
  Layout(window, state);
}

bool IsShown(const DialogState& state, int id) {
  return std::find(state.buttons.begin(), state.buttons.end(), static_cast<DialogButton>(id)) != state.buttons.end();
}

INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* state = reinterpret_cast<DialogState*>(lparam);
      SetWindowLongPtrW(window, DWLP_USER, lparam);
      try {
        Initialise(window, *state);
      } catch (const std::exception&) {
        EndDialog(window, -1);  // no exception may unwind through the dialog manager
      }
      return TRUE;  // focus on the first button, the default
    }
    case WM_COMMAND: {
      const auto* state = reinterpret_cast<const DialogState*>(GetWindowLongPtrW(window, DWLP_USER));
      const int id = LOWORD(wparam);
      // Escape and the close box arrive as IDCANCEL, whether or not Cancel is shown.
      if (HIWORD(wparam) == BN_CLICKED && state != nullptr && (id == IDCANCEL || IsShown(*state, id))) {
        EndDialog(window, id);
        return TRUE;
      }
      return FALSE;
    }
    case WM_CLOSE:
      EndDialog(window, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&DialogProcedure), &module);
  return module;
}

}  // namespace

std::wstring_view ButtonCaption(DialogButton button) noexcept {
  switch (button) {
    case DialogButton::Ok:
      return L"OK";
    case DialogButton::Cancel:
      return L"Cancel";
    case DialogButton::Abort:
      return L"&Abort";
    case DialogButton::Retry:
      return L"&Retry";
    case DialogButton::Ignore:
      return L"&Ignore";
    case DialogButton::Yes:
      return L"&Yes";
    case DialogButton::No:
      return L"&No";
    case DialogButton::Close:
      return L"&Close";
    case DialogButton::Help:
      return L"&Help";
    case DialogButton::All:
      return L"&All";
    case DialogButton::NoToAll:
      return L"N&o to All";
    case DialogButton::YesToAll:
      return L"Yes to &All";
  }
  return L"";
}

DialogButton ShowWin32MessageDialog(const MessageDialog& dialog, HWND owner) {
  DialogState state{&dialog, ShownButtons(dialog.buttons), owner};
  const bool has_icon = KindIcon(dialog.kind) != nullptr;
  DialogTemplate form(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                      static_cast<WORD>(state.buttons.size() + (has_icon ? 2 : 1)));
  if (has_icon) form.Item(WS_CHILD | WS_VISIBLE | SS_ICON, kIconId, kStaticClass, L"");
  form.Item(WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kTextId, kStaticClass, L"");
  for (size_t i = 0; i < state.buttons.size(); ++i) {
    const DWORD kind = i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    form.Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind, static_cast<WORD>(state.buttons[i]), kButtonClass,
              ButtonCaption(state.buttons[i]));
  }
  const INT_PTR answer =
      DialogBoxIndirectParamW(ThisModule(), form.get(), owner, DialogProcedure, reinterpret_cast<LPARAM>(&state));
  if (answer <= 0) ThrowLastError(L"Cannot show the message dialog");
  return static_cast<DialogButton>(answer);
}

}  // namespace platform
