/*
 * Opens the system clipboard for a scope and moves text and bitmaps in and out as copies. Each
 * read or write goes through an OpenedClipboard: the free functions make a temporary one, and
 * SavedClipboardText opens one to save and another to restore, leaving the clipboard closed in
 * between. Writers prepare the new data in full, then empty the clipboard, then hand the data
 * over, and give up ownership only once the handover has succeeded.
 */
#include "platform/clipboard.h"

#include <cstring>
#include <thread>

#include "platform/win32_error.h"

namespace platform {
namespace {

// Memory handed to the clipboard: freed here unless the clipboard took it.
class UniqueHglobal {
 public:
  explicit UniqueHglobal(HGLOBAL memory) noexcept : memory_(memory) {}
  ~UniqueHglobal() {
    if (memory_ != nullptr) GlobalFree(memory_);
  }
  UniqueHglobal(const UniqueHglobal&) = delete;
  UniqueHglobal& operator=(const UniqueHglobal&) = delete;

  HGLOBAL get() const noexcept { return memory_; }
  HGLOBAL release() noexcept {
    HGLOBAL memory = memory_;
    memory_ = nullptr;
    return memory;
  }

 private:
  HGLOBAL memory_;
};

// A locked global memory block, unlocked on destruction.
class GlobalLockScope {
 public:
  // A failed lock leaves data_ null, which callers must check; the destructor then skips the
  // unlock.
  explicit GlobalLockScope(HGLOBAL memory) noexcept : memory_(memory), data_(GlobalLock(memory)) {}
  ~GlobalLockScope() {
    if (data_ != nullptr) GlobalUnlock(memory_);
  }
  GlobalLockScope(const GlobalLockScope&) = delete;
  GlobalLockScope& operator=(const GlobalLockScope&) = delete;

  void* data() const noexcept { return data_; }

 private:
  HGLOBAL memory_;
  void* data_;
};

HWND MakeHiddenWindow() {
  // A message-only window: never shown, and a valid clipboard owner (with a null owner,
  // SetClipboardData is documented to fail).
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (window == nullptr) ThrowLastError(L"Cannot make a window for the clipboard");
  return window;
}

}  // namespace

OpenedClipboard::OpenedClipboard(HWND owner, int attempts, std::chrono::milliseconds delay) {
  if (owner == nullptr) {
    own_window_.reset(MakeHiddenWindow());
    owner = own_window_.get();
  }
  // The limit is tested after a try and before the sleep, so 10 attempts 20 ms apart sleep 9
  // times, about 180 ms, and zero or fewer attempts still try once. When this throws, the
  // destructor does not run, so a clipboard that was not opened is not closed.
  for (int attempt = 1;; ++attempt) {
    if (::OpenClipboard(owner)) return;
    if (attempt >= attempts) break;
    std::this_thread::sleep_for(delay);
  }
  // GetLastError is not reliable here (Wine leaves it 0); the clipboard is simply taken.
  throw Win32Error(ERROR_ACCESS_DENIED, L"Cannot open the clipboard: another program keeps it open (tried " +
                                            std::to_wstring(attempts) + L" times)");
}

OpenedClipboard::~OpenedClipboard() { CloseClipboard(); }

std::optional<std::wstring> OpenedClipboard::ReadText() const {
  // The handle stays the clipboard's: it is unlocked but not freed here, and the text is copied
  // out while the clipboard is still open.
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (data == nullptr) return std::nullopt;
  GlobalLockScope locked(data);
  if (locked.data() == nullptr) return std::nullopt;
  // The block may be larger than its text, or (written carelessly) lack the NUL.
  const size_t capacity = GlobalSize(data) / sizeof(wchar_t);
  const auto* text = static_cast<const wchar_t*>(locked.data());
  size_t length = 0;
  while (length < capacity && text[length] != L'\0') ++length;
  return std::wstring(text, length);
}

Bitmap OpenedClipboard::ReadBitmap() const {
  HANDLE data = GetClipboardData(CF_BITMAP);
  if (data == nullptr) return Bitmap();
  // The copy outlives the clipboard's own bitmap, which may go as soon as someone empties the
  // clipboard.
  return Bitmap::CopyOf(static_cast<HBITMAP>(data));
}

void OpenedClipboard::Empty() {
  if (!EmptyClipboard()) ThrowLastError(L"Cannot empty the clipboard");
}

void OpenedClipboard::SetText(std::wstring_view text) {
  if (text.find(L'\0') != std::wstring_view::npos) {
    throw Win32Error(ERROR_INVALID_PARAMETER, L"Cannot put text on the clipboard: it contains a NUL character");
  }
  // Room for the terminating NUL: "Hi" takes (2 + 1) * 2 = 6 bytes.
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  UniqueHglobal memory(GlobalAlloc(GMEM_MOVEABLE, bytes));
  if (memory.get() == nullptr) ThrowLastError(L"Cannot allocate the clipboard text");
  {
    // The inner scope unlocks the block before it is handed to the clipboard.
    GlobalLockScope locked(memory.get());
    if (locked.data() == nullptr) ThrowLastError(L"Cannot lock the clipboard text");
    std::memcpy(locked.data(), text.data(), text.size() * sizeof(wchar_t));
    static_cast<wchar_t*>(locked.data())[text.size()] = L'\0';
  }
  // Emptied only now, so a failed allocation or lock leaves the old content in place. Emptying
  // also makes the opening window the clipboard's owner.
  Empty();
  if (SetClipboardData(CF_UNICODETEXT, memory.get()) == nullptr) ThrowLastError(L"Cannot put text on the clipboard");
  memory.release();  // the clipboard's now
}

void OpenedClipboard::SetBitmap(const Bitmap& bitmap) {
  // Copied before emptying, so a failed copy leaves the clipboard as it was.
  Bitmap copy = bitmap.Copy();
  Empty();
  if (SetClipboardData(CF_BITMAP, copy.get()) == nullptr) ThrowLastError(L"Cannot put the bitmap on the clipboard");
  copy.release();  // the clipboard's now
}

// The temporary lives to the end of the full expression, so the clipboard is open during the read
// and closed again before the caller continues.
std::optional<std::wstring> ReadClipboardText() { return OpenedClipboard().ReadText(); }

void SetClipboardText(std::wstring_view text) { OpenedClipboard().SetText(text); }

void SetClipboardBitmap(const Bitmap& bitmap) { OpenedClipboard().SetBitmap(bitmap); }

SavedClipboardText::SavedClipboardText() : text_(ReadClipboardText()) {}

SavedClipboardText::~SavedClipboardText() {
  if (restored_) return;
  try {
    Restore();
  } catch (const std::exception&) {
    // Nothing can report from a destructor; the clipboard keeps what it holds.
  }
}

void SavedClipboardText::Restore() {
  OpenedClipboard clipboard;
  if (text_) {
    // Saved text holds no NUL, because ReadText stops at the first one, so SetText does not refuse
    // it. Empty text is put back as text, unlike the case of no text.
    clipboard.SetText(*text_);
  } else {
    clipboard.Empty();
  }
  // Set last: if Restore throws, the destructor tries once more.
  restored_ = true;
}

}  // namespace platform
