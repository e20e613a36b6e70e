// The system clipboard: opened for a scope, its text read, written, saved and restored, and
// a bitmap put on it (the host's PasteFace takes its picture from there).
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bitmap.h"
#include "platform/unique_window.h"

namespace platform {

// The clipboard, open for this object's lifetime on the current thread. Other programs share
// the clipboard, so opening retries for a while before it gives up.
class OpenedClipboard {
 public:
  // Opens the clipboard for owner, or for a hidden window of its own when owner is null.
  // Throws Win32Error when another program still holds it after attempts tries, delay apart.
  explicit OpenedClipboard(HWND owner = nullptr, int attempts = 10,
                           std::chrono::milliseconds delay = std::chrono::milliseconds(20));
  ~OpenedClipboard();
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;

  // The clipboard's text (CF_UNICODETEXT, which the system also makes from CF_TEXT) up to its
  // first NUL; std::nullopt when it holds no text.
  std::optional<std::wstring> ReadText() const;
  // A copy of the clipboard's bitmap (CF_BITMAP); an empty Bitmap when it holds none.
  Bitmap ReadBitmap() const;

  // Removes everything from the clipboard.
  void Empty();
  // Replaces the clipboard's content with text. Text holding a NUL is refused (every reader
  // would stop there) before anything changes.
  void SetText(std::wstring_view text);
  // Replaces the clipboard's content with a copy of bitmap. The clipboard owns the copy;
  // bitmap stays the caller's.
  void SetBitmap(const Bitmap& bitmap);

 private:
  UniqueWindow own_window_;  // declared first: destroyed after the clipboard is closed
};

// One-call forms that open the clipboard for the call.
std::optional<std::wstring> ReadClipboardText();
void SetClipboardText(std::wstring_view text);
void SetClipboardBitmap(const Bitmap& bitmap);

// Takes the clipboard's text on construction and puts it back on destruction, also when an
// exception unwinds; when there was no text, the clipboard is emptied of what was put there
// meanwhile. Anything else the clipboard held before is not kept.
class SavedClipboardText {
 public:
  // Throws Win32Error when the clipboard cannot be opened.
  SavedClipboardText();
  // Restores unless Restore() ran; a failure there cannot be reported and is ignored.
  ~SavedClipboardText();
  SavedClipboardText(const SavedClipboardText&) = delete;
  SavedClipboardText& operator=(const SavedClipboardText&) = delete;

  const std::optional<std::wstring>& text() const noexcept { return text_; }
  // Puts the saved text back now, throwing Win32Error when it cannot; the destructor then
  // does nothing.
  void Restore();

 private:
  std::optional<std::wstring> text_;
  bool restored_ = false;
};

}  // namespace platform
