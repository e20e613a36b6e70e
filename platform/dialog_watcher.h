// A watcher for tests and the host simulator: finds this process's dialogs (class "#32770")
// as they open, records what they show, and answers each by pressing a button.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// The icon a dialog shows, as far as it can be told from the system's standard icons.
enum class DialogIcon { None, Warning, Error, Information, Question, Unknown };

struct DialogButtonRecord {
  int id;
  std::wstring text;  // the caption without its mnemonic marks ("&Retry" reads "Retry")
};

struct DialogRecord {
  HWND window;  // NOTE: no longer a window once the dialog closed
  HWND owner;   // null when the dialog has no owner
  std::wstring title;
  std::wstring text;                        // the static control 0xFFFF, where message boxes keep their text
  std::vector<DialogButtonRecord> buttons;  // visible push buttons, in child-window order
  DialogIcon icon;
  RECT rect;   // the window's rectangle on screen when it was found
  int answer;  // the button id pressed, or DialogWatcher::kClose

  std::vector<std::wstring> ButtonTexts() const;
};

class DialogWatcher {
 public:
  // An answer: close the dialog as its close box does.
  static constexpr int kClose = 0;
  // Chooses the answer for a dialog: a button id or kClose. Runs on the watcher's thread.
  using Decide = std::function<int(const DialogRecord&)>;

  // Answers every dialog with the button button_id (closes it when it has no such button).
  explicit DialogWatcher(int button_id, std::chrono::milliseconds poll = std::chrono::milliseconds(5));
  // Answers every dialog as decide says; a decide that throws closes the dialog.
  explicit DialogWatcher(Decide decide, std::chrono::milliseconds poll = std::chrono::milliseconds(5));
  // Stops watching; dialogs still open stay open.
  ~DialogWatcher();
  DialogWatcher(const DialogWatcher&) = delete;
  DialogWatcher& operator=(const DialogWatcher&) = delete;

  // Every dialog answered so far, in the order found.
  std::vector<DialogRecord> Records() const;
  // Waits until count dialogs were answered; false when timeout passed first.
  bool WaitFor(size_t count, std::chrono::milliseconds timeout) const;

 private:
  void Run();
  void Scan();
  void Answer(HWND dialog);

  Decide decide_;
  std::chrono::milliseconds poll_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stop_ = false;
  std::vector<DialogRecord> records_;
  std::set<HWND> answered_;  // watcher thread only
  std::thread thread_;       // last: starts after everything it uses
};

}  // namespace platform
