// The running-host check of an add-in with DisplayAlerts: the dialog, its answers, and which
// hosts it lists.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/startup_log.h"
#include "platform/text.h"
#include "tests/component_registration/support.h"
#include "tests/support/test_support.h"

namespace reg_test {
namespace {

const std::wstring kQuestion = L"Please close all running host application instances:\r\n";

class RunningHostCheck : public RegistrationTest {
 protected:
  void SetUp() override {
    RegistrationTest::SetUp();
    SetModuleSetting(L"DisplayAlerts", 1);
    SetModuleSetting(L"SupportedApps", office::HostSet(office::ohaExcel) | office::HostSet(office::ohaWord));
  }
  // Answers the dialogs in turn with the buttons given; each runs before after(n), n from 0.
  void AnswerWith(std::vector<int> buttons, std::function<void(size_t)> before = nullptr) {
    watcher_ = std::make_unique<platform::DialogWatcher>(
        [buttons = std::move(buttons), before = std::move(before), n = size_t{0}](const platform::DialogRecord&) mutable {
          if (before) before(n);
          const int answer = n < buttons.size() ? buttons[n] : IDCANCEL;
          ++n;
          return answer;
        });
  }
};

// Posts WM_CLOSE to the host's main window: the person closes the host.
void CloseMainWindow(const wchar_t* window_class) {
  HWND window = FindWindowW(window_class, nullptr);
  if (window != nullptr) PostMessageW(window, WM_CLOSE, 0, 0);
}

TEST_F(RunningHostCheck, ListsTheRunningSupportedHostsAndCancelWritesNothing) {
  RunningHost outlook(office::ohaOutlook);  // running, but not supported
  RunningHost word(office::ohaWord);
  RunningHost excel(office::ohaExcel);
  EXPECT_HR(E_FAIL, Register());
  EXPECT_EQ(platform::ToUtf8(TakeErrorDescription()), "The registration process has been canceled.");
  const std::vector<platform::DialogRecord> dialogs = Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  const platform::DialogRecord& dialog = dialogs[0];
  EXPECT_EQ(platform::ToUtf8(dialog.title), platform::ToUtf8(kAddInName));
  EXPECT_EQ(platform::ToUtf8(dialog.text), platform::ToUtf8(kQuestion + L"Excel Word "));
  EXPECT_EQ(dialog.ButtonTexts(), (std::vector<std::wstring>{L"Cancel", L"Retry", L"Ignore"}));
  EXPECT_EQ(dialog.icon, platform::DialogIcon::Information);
  EXPECT_EQ(dialog.owner, nullptr);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_NEAR((dialog.rect.left + dialog.rect.right) / 2, (work.left + work.right) / 2, 2) << "centred on the screen";
  EXPECT_NEAR((dialog.rect.top + dialog.rect.bottom) / 2, (work.top + work.bottom) / 2, 2) << "centred on the screen";
  for (office::TvntOfficeHostApp kind : {office::ohaExcel, office::ohaWord}) {
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, AddInKey(kind))) << platform::ToUtf8(office::Host(kind).name);
  }
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"\\" + kProgId)) << "no class entries";
  // regsvr32 learns only E_FAIL: the reason is in the add-in's log.
  const std::vector<std::vector<std::wstring>> runs = platform::ReadLogRuns(platform::StartupLogPath(kProgId));
  ASSERT_FALSE(runs.empty()) << "the failed registration left no reason in the add-in's log";
  const std::vector<std::wstring>& last = runs.back();
  EXPECT_NE(std::find_if(last.begin(), last.end(),
                         [](const std::wstring& line) {
                           return line.find(L"The registration process has been canceled.") != std::wstring::npos;
                         }),
            last.end())
      << platform::ToUtf8(last.back());
}

TEST_F(RunningHostCheck, ClosingTheDialogCountsAsCancel) {
  RunningHost excel(office::ohaExcel);
  AnswerWith({platform::DialogWatcher::kClose});
  EXPECT_HR(E_FAIL, Register());
  EXPECT_EQ(Dialogs().size(), 1u);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, AddInKey(office::ohaExcel)));
}

TEST_F(RunningHostCheck, RetryAfterTheHostsClosedGoesOnWithoutAnotherDialog) {
  RunningHost excel(office::ohaExcel);
  AnswerWith({IDRETRY}, [](size_t) {
    CloseMainWindow(L"XLMAIN");
    WaitUntilGone(L"EXCEL.EXE");
  });
  ASSERT_SUCCEEDED(Register());
  const std::vector<platform::DialogRecord> dialogs = Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(platform::ToUtf8(dialogs[0].text), platform::ToUtf8(kQuestion + L"Excel "));
  EXPECT_EQ(ReadString(AddInKey(office::ohaExcel), L"VNTStartMode"), L"FIRSTSTART");
}

TEST_F(RunningHostCheck, RetryWithTheHostStillRunningAsksAgainAndIgnoreGoesOn) {
  RunningHost excel(office::ohaExcel);
  AnswerWith({IDRETRY, IDIGNORE});
  ASSERT_SUCCEEDED(Register());
  EXPECT_EQ(Dialogs().size(), 2u);
  EXPECT_EQ(ReadString(AddInKey(office::ohaExcel), L"VNTStartMode"), L"FIRSTSTART");
  EXPECT_EQ(ReadString(AddInKey(office::ohaWord), L"VNTStartMode"), L"FIRSTSTART");
  excel.Quit();
}

TEST_F(RunningHostCheck, NoSupportedHostRunningAsksNothing) {
  RunningHost outlook(office::ohaOutlook);
  ASSERT_SUCCEEDED(Register());
  EXPECT_TRUE(Dialogs().empty());
}

TEST_F(RunningHostCheck, UnregistrationAsksTooAndCancelRemovesNothing) {
  ASSERT_SUCCEEDED(Register());
  RunningHost excel(office::ohaExcel);
  EXPECT_HR(E_FAIL, Unregister());
  EXPECT_EQ(Dialogs().size(), 1u);
  // The running Excel loaded the add-in, which advanced its start mode; nothing marked it since.
  EXPECT_EQ(ReadString(AddInKey(office::ohaExcel), L"VNTStartMode"), L"NORMAL");
  EXPECT_EQ(ReadInteger(AddInKey(office::ohaExcel), L"LoadBehavior"), 3);
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"\\" + kProgId));
}

}  // namespace
}  // namespace reg_test
