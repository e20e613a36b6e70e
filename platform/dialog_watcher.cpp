/*
 * Answers the dialogs of this process from a background thread, so that code which opens one is
 * not left waiting for a user. Run calls Scan at each poll interval; Scan passes each new visible
 * dialog to Answer, which reads it into a DialogRecord, asks decide_ for a button, stores the
 * record and posts the reply. The mutex guards records_ and stop_, which other threads use too,
 * while answered_ belongs to the watcher thread alone. The condition variable serves both WaitFor
 * and the request to stop.
 */
#include "platform/dialog_watcher.h"

#include <algorithm>
#include <exception>

namespace platform {
namespace {

// A dialog's thread answers our messages from its modal loop; the timeout only guards
// against a thread that stopped pumping (a test waiting on the watcher, for example).
constexpr UINT kSendTimeoutMs = 1000;

bool HasClass(HWND window, const wchar_t* name) {
  // A longer class name is cut to 15 characters, which cannot equal the short names compared here.
  wchar_t buffer[16];
  return GetClassNameW(window, buffer, 16) > 0 && lstrcmpiW(buffer, name) == 0;
}

// Failure and timeout both give 0, which callers read as empty text or no icon.
LRESULT SendWithTimeout(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result)) return 0;
  return static_cast<LRESULT>(result);
}

std::wstring TextOf(HWND window) {
  const size_t length = static_cast<size_t>(SendWithTimeout(window, WM_GETTEXTLENGTH, 0, 0));
  std::wstring text(length + 1, L'\0');
  const size_t copied = static_cast<size_t>(
      SendWithTimeout(window, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data())));
  // The buffer has one character more than length for the NUL, which WM_GETTEXT does not count. If
  // the text shrank between the two messages, copied is the smaller number and trims the rest.
  text.resize(std::min(copied, length));
  return text;
}

std::wstring WithoutMnemonics(const std::wstring& caption) {
  std::wstring text;
  for (size_t i = 0; i < caption.size(); ++i) {
    // "&Yes" becomes "Yes" and "A && B" becomes "A & B"; a lone '&' at the very end is kept.
    if (caption[i] == L'&' && i + 1 < caption.size()) ++i;  // "&&" keeps one '&'
    text.push_back(caption[i]);
  }
  return text;
}

DialogIcon IconKind(HICON icon) {
  if (icon == nullptr) return DialogIcon::None;
  // Dialogs show the system's shared icons, which are the same handles everywhere in the process.
  if (icon == LoadIconW(nullptr, IDI_WARNING)) return DialogIcon::Warning;
  if (icon == LoadIconW(nullptr, IDI_ERROR)) return DialogIcon::Error;
  if (icon == LoadIconW(nullptr, IDI_INFORMATION)) return DialogIcon::Information;
  if (icon == LoadIconW(nullptr, IDI_QUESTION)) return DialogIcon::Question;
  return DialogIcon::Unknown;
}

// Handles are gathered first and examined after the enumeration has ended, for top-level windows
// in Scan and for a dialog's controls in Read.
struct Children {
  std::vector<HWND> windows;
  bool complete = true;
};

// No exception may unwind through the system's enumeration.
BOOL CALLBACK Collect(HWND window, LPARAM context) {
  auto& children = *reinterpret_cast<Children*>(context);
  try {
    children.windows.push_back(window);
    return TRUE;
  } catch (const std::exception&) {
    children.complete = false;
    return FALSE;
  }
}

void ReadChild(HWND child, DialogRecord& record) {
  const LONG style = GetWindowLongW(child, GWL_STYLE);
  if (HasClass(child, L"Button")) {
    const LONG kind = style & BS_TYPEMASK;
    // Check boxes, radio buttons and group boxes share the Button class and are left out by their
    // type. Hidden buttons are left out too, so Answer cannot choose one.
    if ((style & WS_VISIBLE) != 0 && (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON)) {
      record.buttons.push_back(DialogButtonRecord{GetDlgCtrlID(child), WithoutMnemonics(TextOf(child))});
    }
  } else if (HasClass(child, L"Static")) {
    if ((style & SS_TYPEMASK) == SS_ICON) {
      // A static control without SS_ICON counts as the message only when its ID is -1; the mask
      // below accepts that as -1 or as 65535. If several match, the last one read wins.
      record.icon = IconKind(reinterpret_cast<HICON>(SendWithTimeout(child, STM_GETICON, 0, 0)));
    } else if ((GetDlgCtrlID(child) & 0xFFFF) == 0xFFFF) {
      record.text = TextOf(child);
    }
  }
}

DialogRecord Read(HWND dialog) {
  DialogRecord record{dialog, GetWindow(dialog, GW_OWNER), TextOf(dialog), L"", {}, DialogIcon::None, {}, 0};
  GetWindowRect(dialog, &record.rect);
  Children children;
  EnumChildWindows(dialog, Collect, reinterpret_cast<LPARAM>(&children));
  for (HWND child : children.windows) ReadChild(child, record);
  return record;
}

bool IsOpenDialogOfThisProcess(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // A dialog that is not visible yet is not marked as answered, so a later scan looks at it again.
  return process == GetCurrentProcessId() && IsWindowVisible(window) && HasClass(window, L"#32770");
}

}  // namespace

std::vector<std::wstring> DialogRecord::ButtonTexts() const {
  std::vector<std::wstring> texts;
  for (const DialogButtonRecord& button : buttons) texts.push_back(button.text);
  return texts;
}

DialogWatcher::DialogWatcher(int button_id, std::chrono::milliseconds poll)
    : DialogWatcher([button_id](const DialogRecord&) { return button_id; }, poll) {}

DialogWatcher::DialogWatcher(Decide decide, std::chrono::milliseconds poll) : decide_(std::move(decide)), poll_(poll) {
  // Started in the body, when the members Run uses are already initialised.
  thread_ = std::thread(&DialogWatcher::Run, this);
}

DialogWatcher::~DialogWatcher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so the change cannot fall between Run's test of stop_ and its wait,
    // where the notification would be lost. The join then waits for a scan in progress to finish.
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::vector<DialogRecord> DialogWatcher::Records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

bool DialogWatcher::WaitFor(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // A count already reached, including 0, returns true at once; false means the timeout passed
  // first.
  return changed_.wait_for(lock, timeout, [&] { return records_.size() >= count; });
}

void DialogWatcher::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    // Released during the scan because Answer locks the same non-recursive mutex; holding it would
    // deadlock.
    lock.unlock();
    try {
      Scan();
    } catch (const std::exception&) {
      // Out of memory while reading a dialog: try again on the next round.
    }
    lock.lock();
    // The predicate tests stop_ alone, so notifications about new records do not cut the pause
    // short.
    changed_.wait_for(lock, poll_, [this] { return stop_; });
  }
}

void DialogWatcher::Scan() {
  Children top;
  EnumWindows(Collect, reinterpret_cast<LPARAM>(&top));
  for (HWND window : top.windows) {
    // A dialog can stay open for a while after its answer is posted; answered_ keeps the next scan
    // from answering it twice.
    if (answered_.count(window) == 0 && IsOpenDialogOfThisProcess(window)) Answer(window);
  }
  // Windows reuses handle values, so a stale entry would make a later dialog with the same handle
  // go unanswered.
  std::erase_if(answered_, [](HWND window) { return !IsWindow(window); });
}

void DialogWatcher::Answer(HWND dialog) {
  DialogRecord record = Read(dialog);
  int choice = kClose;
  try {
    // Runs on the watcher thread without the mutex held, so the callback may itself call Records.
    choice = decide_(record);
  } catch (const std::exception&) {
    choice = kClose;
  }
  const bool has_button = std::any_of(record.buttons.begin(), record.buttons.end(),
                                      [choice](const DialogButtonRecord& button) { return button.id == choice; });
  // A choice of IDYES for a dialog with just an OK button becomes kClose, and the record shows the
  // answer actually sent.
  record.answer = choice != kClose && has_button ? choice : kClose;
  answered_.insert(dialog);
  {
    // Recorded before the answer is posted: once the dialog's call returns, its record is here.
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(record);
  }
  changed_.notify_all();
  if (record.answer == kClose) {
    PostMessageW(dialog, WM_CLOSE, 0, 0);
  } else {
    // The same message a real click sends to the dialog: button ID in the low word, BN_CLICKED in
    // the high word, and the button's handle. Posting returns at once, so the watcher does not
    // wait for the dialog to handle it.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(record.answer, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, record.answer)));
  }
}

}  // namespace platform
