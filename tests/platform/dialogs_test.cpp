#include "platform/dialogs.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dialog_watcher.h"
#include "platform/text.h"
#include "platform/unique_window.h"
#include "tests/platform/case_name.h"

namespace {

using namespace std::chrono_literals;
using platform::DialogButton;
using platform::DialogIcon;
using platform::DialogKind;
using platform::DialogRecord;
using platform::DialogWatcher;
using platform::UniqueWindow;

RECT WorkArea() {
  MONITORINFO monitor{sizeof monitor};
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
  return monitor.rcWork;
}

RECT WindowRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

testing::AssertionResult CentredOn(const RECT& box, const RECT& area) {
  // Twice the centres' distance, so odd sizes round either way without failing.
  const int dx = (box.left + box.right) - (area.left + area.right);
  const int dy = (box.top + box.bottom) - (area.top + area.bottom);
  if (std::abs(dx) <= 2 && std::abs(dy) <= 2) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "box (" << box.left << "," << box.top << ")-(" << box.right << "," << box.bottom
                                     << ") is not centred on (" << area.left << "," << area.top << ")-(" << area.right
                                     << "," << area.bottom << ")";
}

testing::AssertionResult Inside(const RECT& box, const RECT& area) {
  if (box.left >= area.left && box.top >= area.top && box.right <= area.right && box.bottom <= area.bottom) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "box (" << box.left << "," << box.top << ")-(" << box.right << "," << box.bottom
                                     << ") leaves (" << area.left << "," << area.top << ")-(" << area.right << ","
                                     << area.bottom << ")";
}

std::vector<std::wstring> Texts(std::initializer_list<const wchar_t*> texts) { return {texts.begin(), texts.end()}; }

// A visible main window standing in for the host's, made the dialogs' owner; a watcher that
// answers every dialog as the test says.
class DialogsTest : public testing::Test {
 protected:
  void SetUp() override {
    owner_.reset(CreateWindowExW(0, L"STATIC", L"host main window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 150, 640,
                                 480, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(owner_);
    platform::SetDialogOwner(owner_.get());
    Press(IDOK);
  }
  void TearDown() override { platform::SetDialogOwner(nullptr); }

  void AnswerWith(DialogWatcher::Decide decide) {
    std::lock_guard<std::mutex> lock(mutex_);
    decide_ = std::move(decide);
  }
  void Press(int id) {
    AnswerWith([id](const DialogRecord&) { return id; });
  }
  void Press(DialogButton button) { Press(static_cast<int>(button)); }

  // The one dialog shown since the test began.
  DialogRecord Shown() const {
    const std::vector<DialogRecord> records = watcher_.Records();
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? DialogRecord{} : records.back();
  }

  static platform::Dialogs& Real() { return platform::Win32Dialogs(); }

  UniqueWindow owner_;
  std::atomic<bool> owner_enabled_while_shown_{true};

 private:
  int Decide(const DialogRecord& record) {
    owner_enabled_while_shown_ = IsWindowEnabled(owner_.get()) != FALSE;
    std::lock_guard<std::mutex> lock(mutex_);
    return decide_(record);
  }

  std::mutex mutex_;
  DialogWatcher::Decide decide_;

 protected:
  DialogWatcher watcher_{[this](const DialogRecord& record) { return Decide(record); }};  // last: stops first
};

struct BoxCase {
  const char* what;
  unsigned flags;
  int press;
  std::vector<std::wstring> buttons;
  DialogIcon icon;
};

void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.what; }

class MessageBoxTest : public DialogsTest, public testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxTest, ShowsModallyOnTheOwnerAndAnswersTheButtonPressed) {
  const BoxCase& c = GetParam();
  Press(c.press);
  EXPECT_EQ(Real().ShowMessageBox(L"OnChange 1. Value = abc", L"VNT_XLEditTest2", c.flags), c.press);

  const DialogRecord shown = Shown();
  EXPECT_EQ(shown.title, L"VNT_XLEditTest2");
  EXPECT_EQ(shown.text, L"OnChange 1. Value = abc");
  EXPECT_EQ(shown.ButtonTexts(), c.buttons);
  EXPECT_EQ(shown.icon, c.icon);
  EXPECT_EQ(shown.owner, owner_.get());
  EXPECT_FALSE(owner_enabled_while_shown_);
  EXPECT_TRUE(IsWindowEnabled(owner_.get()));
  EXPECT_TRUE(CentredOn(shown.rect, WindowRect(owner_.get())));
}

INSTANTIATE_TEST_SUITE_P(
    Flags, MessageBoxTest,
    testing::Values(BoxCase{"OK with the error icon", MB_OK | MB_ICONERROR, IDOK, Texts({L"OK"}), DialogIcon::Error},
                    BoxCase{"yes no cancel with the warning icon", MB_YESNOCANCEL | MB_ICONWARNING, IDNO,
                            Texts({L"Yes", L"No", L"Cancel"}), DialogIcon::Warning},
                    BoxCase{"abort retry ignore with the information icon", MB_ABORTRETRYIGNORE | MB_ICONINFORMATION,
                            IDRETRY, Texts({L"Abort", L"Retry", L"Ignore"}), DialogIcon::Information},
                    BoxCase{"OK cancel with the question icon", MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL,
                            Texts({L"OK", L"Cancel"}), DialogIcon::Question},
                    BoxCase{"retry cancel without icon", MB_RETRYCANCEL, IDRETRY, Texts({L"Retry", L"Cancel"}),
                            DialogIcon::None}),
    [](const testing::TestParamInfo<BoxCase>& info) { return test::CaseName(info.param.what); });

TEST_F(DialogsTest, WithoutOwnerTheBoxIsCentredOnTheScreen) {
  platform::SetDialogOwner(nullptr);
  EXPECT_EQ(Real().ShowMessageBox(L"text", L"caption", MB_OK), IDOK);
  EXPECT_EQ(Shown().owner, nullptr);
  EXPECT_TRUE(CentredOn(Shown().rect, WorkArea()));
}

TEST_F(DialogsTest, OwnerThatIsNoLongerAWindowCountsAsNone) {
  UniqueWindow gone(
      CreateWindowExW(0, L"STATIC", L"gone", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr));
  platform::SetDialogOwner(gone.get());
  gone.reset();
  Press(DialogButton::Ok);
  EXPECT_EQ(Real().ShowMessageDialog({L"text", L"caption", DialogKind::Error, {DialogButton::Ok}}), DialogButton::Ok);
  EXPECT_EQ(Real().ShowMessageBox(L"text", L"caption", MB_OK), IDOK);
  const std::vector<DialogRecord> records = watcher_.Records();
  ASSERT_EQ(records.size(), 2u);
  for (const DialogRecord& record : records) {
    EXPECT_EQ(record.owner, nullptr);
    EXPECT_TRUE(CentredOn(record.rect, WorkArea()));
  }
}

TEST_F(DialogsTest, OwnerNearTheScreensEdgeKeepsTheDialogsOnScreen) {
  const RECT work = WorkArea();
  SetWindowPos(owner_.get(), nullptr, work.right - 150, work.bottom - 100, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
  Press(IDOK);
  Real().ShowMessageBox(L"A text long enough to make the box wider than the part of the owner on screen", L"caption",
                        MB_OK);
  Real().ShowMessageDialog({L"A text long enough to make the dialog wider than the part of the owner on screen",
                            L"caption",
                            DialogKind::Information,
                            {DialogButton::Ok}});
  const std::vector<DialogRecord> records = watcher_.Records();
  ASSERT_EQ(records.size(), 2u);
  for (const DialogRecord& record : records) EXPECT_TRUE(Inside(record.rect, work));
}

struct DialogCase {
  const char* what;
  DialogKind kind;
  std::vector<DialogButton> buttons;
  std::wstring caption;
  DialogButton press;
  std::wstring title;
  std::vector<std::wstring> shown;
  DialogIcon icon;
};

void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.what; }

class MessageDialogTest : public DialogsTest, public testing::WithParamInterface<DialogCase> {};

TEST_P(MessageDialogTest, ShowsItsKindAndButtonsOnTheOwner) {
  const DialogCase& c = GetParam();
  Press(c.press);
  const std::wstring text = L"Please close all running host application instances:\r\nMicrosoft Excel";
  EXPECT_EQ(Real().ShowMessageDialog({text, c.caption, c.kind, c.buttons}), c.press);

  const DialogRecord shown = Shown();
  EXPECT_EQ(shown.title, c.title);
  EXPECT_EQ(shown.text, text);
  EXPECT_EQ(shown.ButtonTexts(), c.shown);
  EXPECT_EQ(shown.icon, c.icon);
  EXPECT_EQ(shown.owner, owner_.get());
  EXPECT_FALSE(owner_enabled_while_shown_);
  EXPECT_TRUE(CentredOn(shown.rect, WindowRect(owner_.get())));
}

INSTANTIATE_TEST_SUITE_P(Kinds, MessageDialogTest,
                         testing::Values(DialogCase{"information asking to close hosts",
                                                    DialogKind::Information,
                                                    {DialogButton::Cancel, DialogButton::Retry, DialogButton::Ignore},
                                                    L"Running hosts",
                                                    DialogButton::Retry,
                                                    L"Running hosts",
                                                    Texts({L"Cancel", L"Retry", L"Ignore"}),
                                                    DialogIcon::Information},
                                         DialogCase{"error with OK",
                                                    DialogKind::Error,
                                                    {DialogButton::Ok},
                                                    L"Error",
                                                    DialogButton::Ok,
                                                    L"Error",
                                                    Texts({L"OK"}),
                                                    DialogIcon::Error},
                                         DialogCase{"warning with the to all buttons",
                                                    DialogKind::Warning,
                                                    {DialogButton::Yes, DialogButton::No, DialogButton::YesToAll,
                                                     DialogButton::NoToAll, DialogButton::All},
                                                    L"",
                                                    DialogButton::NoToAll,
                                                    L"Warning",
                                                    Texts({L"Yes", L"No", L"Yes to All", L"No to All", L"All"}),
                                                    DialogIcon::Warning},
                                         DialogCase{"confirmation",
                                                    DialogKind::Confirmation,
                                                    {DialogButton::Yes, DialogButton::No},
                                                    L"",
                                                    DialogButton::No,
                                                    L"Confirm",
                                                    Texts({L"Yes", L"No"}),
                                                    DialogIcon::Question},
                                         DialogCase{"custom without icon",
                                                    DialogKind::Custom,
                                                    {DialogButton::Abort, DialogButton::Help, DialogButton::Close},
                                                    L"Custom",
                                                    DialogButton::Help,
                                                    L"Custom",
                                                    Texts({L"Abort", L"Help", L"Close"}),
                                                    DialogIcon::None},
                                         DialogCase{"no buttons asked",
                                                    DialogKind::Information,
                                                    {},
                                                    L"x",
                                                    DialogButton::Ok,
                                                    L"x",
                                                    Texts({L"OK"}),
                                                    DialogIcon::Information},
                                         DialogCase{"a button asked twice",
                                                    DialogKind::Information,
                                                    {DialogButton::Yes, DialogButton::No, DialogButton::Yes},
                                                    L"x",
                                                    DialogButton::Yes,
                                                    L"x",
                                                    Texts({L"Yes", L"No"}),
                                                    DialogIcon::Information}),
                         [](const testing::TestParamInfo<DialogCase>& info) {
                           return test::CaseName(info.param.what);
                         });

TEST_F(DialogsTest, ClosingTheDialogAnswersCancel) {
  Press(DialogWatcher::kClose);
  EXPECT_EQ(Real().ShowMessageDialog({L"text", L"", DialogKind::Confirmation, {DialogButton::Yes, DialogButton::No}}),
            DialogButton::Cancel);
  EXPECT_EQ(Shown().answer, DialogWatcher::kClose);
}

TEST_F(DialogsTest, WatcherClosesADialogLackingTheChosenButton) {
  Press(IDYES);
  EXPECT_EQ(Real().ShowMessageDialog({L"text", L"", DialogKind::Error, {DialogButton::Ok}}), DialogButton::Cancel);
  EXPECT_EQ(Shown().answer, DialogWatcher::kClose);
}

TEST_F(DialogsTest, DecideChoosesFromWhatTheDialogShows) {
  AnswerWith([](const DialogRecord& record) {
    for (const auto& button : record.buttons) {
      if (button.text == L"Ignore") return button.id;
    }
    return DialogWatcher::kClose;
  });
  EXPECT_EQ(Real().ShowMessageBox(L"text", L"caption", MB_ABORTRETRYIGNORE), IDIGNORE);
  EXPECT_EQ(
      Real().ShowMessageDialog(
          {L"text", L"", DialogKind::Information, {DialogButton::Cancel, DialogButton::Retry, DialogButton::Ignore}}),
      DialogButton::Ignore);
}

TEST_F(DialogsTest, DecideThatThrowsClosesTheDialog) {
  AnswerWith([](const DialogRecord&) -> int { throw std::runtime_error("no answer"); });
  EXPECT_EQ(Real().ShowMessageDialog({L"text", L"", DialogKind::Information, {DialogButton::Ok}}),
            DialogButton::Cancel);
}

TEST_F(DialogsTest, DialogGrowsWithItsText) {
  std::wstring many_lines;
  for (int i = 1; i <= 15; ++i) many_lines += L"Line " + std::to_wstring(i) + L"\r\n";
  Real().ShowMessageDialog({L"One line", L"", DialogKind::Information, {DialogButton::Ok}});
  Real().ShowMessageDialog({many_lines, L"", DialogKind::Information, {DialogButton::Ok}});
  const std::vector<DialogRecord> records = watcher_.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_GT(records[1].rect.bottom - records[1].rect.top, 4 * (records[0].rect.bottom - records[0].rect.top) / 3);
  EXPECT_EQ(records[1].text, many_lines);
}

TEST_F(DialogsTest, TextWithANulShowsWhatPrecedesIt) {
  EXPECT_EQ(Real().ShowMessageDialog(
                {std::wstring(L"ab\0cd", 5), std::wstring(L"ti\0tle", 6), DialogKind::Warning, {DialogButton::Ok}}),
            DialogButton::Ok);
  EXPECT_EQ(Shown().text, L"ab");
  EXPECT_EQ(Shown().title, L"ti");
}

TEST_F(DialogsTest, WatcherFindsDialogsOfOtherThreads) {
  platform::SetDialogOwner(nullptr);  // the owner belongs to this thread, which waits
  Press(IDCANCEL);
  int answer = 0;
  std::thread ui([&] { answer = Real().ShowMessageBox(L"from another thread", L"caption", MB_OKCANCEL); });
  EXPECT_TRUE(watcher_.WaitFor(1, 10s));
  ui.join();
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_EQ(Shown().text, L"from another thread");
}

// Stands in for the real dialogs, as tests of the frameworks do.
class RecordingDialogs : public platform::Dialogs {
 public:
  int ShowMessageBox(std::wstring_view text, std::wstring_view caption, unsigned flags) override {
    boxes.push_back(std::wstring(caption) + L"|" + std::wstring(text) + L"|" + std::to_wstring(flags));
    return IDRETRY;
  }
  DialogButton ShowMessageDialog(const platform::MessageDialog& dialog) override {
    dialogs.push_back(dialog.text);
    return DialogButton::Ignore;
  }
  std::vector<std::wstring> boxes;
  std::vector<std::wstring> dialogs;
};

TEST(DialogsSeam, ReplacementTakesEveryCallWhileItIsInPlace) {
  ASSERT_EQ(&platform::CurrentDialogs(), &platform::Win32Dialogs());
  RecordingDialogs outer;
  RecordingDialogs inner;
  {
    platform::ScopedDialogs outer_scope(outer);
    {
      platform::ScopedDialogs inner_scope(inner);
      EXPECT_EQ(platform::CurrentDialogs().ShowMessageBox(L"text", L"caption", MB_OK), IDRETRY);
    }
    EXPECT_EQ(platform::CurrentDialogs().ShowMessageDialog({L"dialog", L"", DialogKind::Error, {}}),
              DialogButton::Ignore);
  }
  EXPECT_EQ(&platform::CurrentDialogs(), &platform::Win32Dialogs());
  EXPECT_EQ(inner.boxes, std::vector<std::wstring>{L"caption|text|0"});
  EXPECT_TRUE(inner.dialogs.empty());
  EXPECT_EQ(outer.dialogs, std::vector<std::wstring>{L"dialog"});
  EXPECT_TRUE(outer.boxes.empty());
  EXPECT_EQ(platform::SetDialogs(nullptr), &platform::Win32Dialogs());
}

}  // namespace
