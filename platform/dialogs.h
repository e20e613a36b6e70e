// Message boxes and message dialogs, shown modally with the application-wide owner window,
// behind a small interface that tests of higher layers may replace.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The application-wide owner of message boxes and dialogs (the host's main window); null
// clears it. An owner that is no longer a window counts as none.
void SetDialogOwner(HWND owner) noexcept;
HWND DialogOwner() noexcept;

enum class DialogKind { Warning, Error, Information, Confirmation, Custom };

// Buttons of a message dialog, and its answer. The values are the dialog command ids, those
// of MessageBoxW where it has the button.
enum class DialogButton : int {
  Ok = IDOK,
  Cancel = IDCANCEL,
  Abort = IDABORT,
  Retry = IDRETRY,
  Ignore = IDIGNORE,
  Yes = IDYES,
  No = IDNO,
  Close = IDCLOSE,
  Help = IDHELP,
  All = 12,
  NoToAll = 13,
  YesToAll = 14,
};

// The button's caption, with its mnemonic ("&Retry").
std::wstring_view ButtonCaption(DialogButton button) noexcept;

struct MessageDialog {
  std::wstring text;
  std::wstring caption;  // empty: the kind's title ("Warning", "Error", "Information", "Confirm")
  DialogKind kind = DialogKind::Information;
  std::vector<DialogButton> buttons;  // shown in this order, the first as default; empty: OK
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A modal message box with MessageBoxW flags (MB_OK, MB_ICONERROR, ...); answers the id of
  // the button pressed (IDOK, ...).
  virtual int ShowMessageBox(std::wstring_view text, std::wstring_view caption, unsigned flags) = 0;
  // A modal message dialog; answers the button pressed, Cancel when it was closed otherwise
  // (close box, Escape).
  virtual DialogButton ShowMessageDialog(const MessageDialog& dialog) = 0;
};

// The dialogs the product shows: real windows owned by DialogOwner() and centred on it, or on
// the screen when there is none. Both calls throw Win32Error when the window cannot be made.
Dialogs& Win32Dialogs() noexcept;

// The dialogs in use: Win32Dialogs() unless replaced.
Dialogs& CurrentDialogs() noexcept;
// Makes replacement the dialogs in use (null: Win32Dialogs() again) and answers the one it
// replaced. NOTE: replacement must outlive its use; ScopedDialogs keeps that straight.
Dialogs* SetDialogs(Dialogs* replacement) noexcept;

// Replaces the dialogs in use for its lifetime.
class ScopedDialogs {
 public:
  explicit ScopedDialogs(Dialogs& replacement) noexcept : previous_(SetDialogs(&replacement)) {}
  ~ScopedDialogs() { SetDialogs(previous_); }
  ScopedDialogs(const ScopedDialogs&) = delete;
  ScopedDialogs& operator=(const ScopedDialogs&) = delete;

 private:
  Dialogs* previous_;
};

// Moves window to the centre of owner, or of the screen's work area when owner is null,
// kept inside the work area of the monitor it lands on.
void CentreWindow(HWND window, HWND owner) noexcept;

// Shows a message dialog with real Win32 windows (what Win32Dialogs() does).
DialogButton ShowWin32MessageDialog(const MessageDialog& dialog, HWND owner);

}  // namespace platform
