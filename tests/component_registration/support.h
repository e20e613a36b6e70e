// What the registration tests share: the test add-in's library and its exports, the simulated
// hosts installed in this (throw-away) prefix, the add-in's settings key, host programs run as
// a person runs them, and a fixture that starts and ends every test with nothing registered.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "com/dispatch.h"
#include "gtest/gtest.h"
#include "office/hosts.h"
#include "platform/dialog_watcher.h"
#include "tests/officesim/host_process.h"

namespace reg_test {

inline const std::wstring kProgId = L"vntRegTests.RegTestAddIn";
inline const std::wstring kAddInName = L"VNT_RegTest";
inline const std::wstring kBarName = L"TEST VNT 2";
inline const std::wstring kTag1 = L"{5B0E2C71-8A43-4D9F-B6E1-2F7C9A30D411}";
inline const std::wstring kTag2 = L"{5B0E2C72-8A43-4D9F-B6E1-2F7C9A30D411}";
// The hosts this prefix has installed; PowerPoint stands for a supported host that is not.
inline constexpr office::TvntHostAppSet kInstalledHosts =
    office::HostSet(office::ohaExcel) | office::HostSet(office::ohaWord) | office::HostSet(office::ohaOutlook);

// Calls an export of the test add-in's library (loaded once, kept for the run).
HRESULT CallExport(const char* name);
inline HRESULT Register() { return CallExport("DllRegisterServer"); }
inline HRESULT Unregister() { return CallExport("DllUnregisterServer"); }
// The description of the thread's COM error information, empty when there is none.
std::wstring TakeErrorDescription();

std::wstring AddInKey(office::TvntOfficeHostApp kind);
bool KeyExists(HKEY root, const std::wstring& path);
// A string value, none when the key or value is missing.
std::optional<std::wstring> ReadString(const std::wstring& key, const std::wstring& name);
std::optional<int> ReadInteger(const std::wstring& key, const std::wstring& name);
std::vector<std::wstring> ValueNames(const std::wstring& key);
void WriteString(const std::wstring& key, const std::wstring& name, const std::wstring& value);
void WriteInteger(const std::wstring& key, const std::wstring& name, int value);

// The file the simulated host keeps its custom bars in between sessions.
std::wstring BarFile(office::TvntOfficeHostApp kind);
// How many processes run the executable ("EXCEL.EXE").
size_t ProcessCount(const std::wstring& exe);
// Waits until no process runs the executable; false after 15 s.
bool WaitUntilGone(const std::wstring& exe);

// Runs a host program with a script to its end; the transcript, one line after the other.
std::string RunScript(const std::wstring& exe, const std::string& script);

// A host program started as a person starts it, without a script: it loads its add-ins and
// enters the running object table. Ended when the test is done with it.
class RunningHost {
 public:
  explicit RunningHost(office::TvntOfficeHostApp kind);
  ~RunningHost();
  RunningHost(const RunningHost&) = delete;
  RunningHost& operator=(const RunningHost&) = delete;

  // Its application object as the running object table gives it; empty when it is not there.
  com::Dispatch Application() const;
  // Quits it through its application object and waits for the process to end.
  void Quit();

 private:
  office::TvntOfficeHostApp kind_;
  std::unique_ptr<host_process_test::HostProcess> process_;
};

// The names of the bars of an application's command bar collection.
std::vector<std::wstring> BarNames(const com::Dispatch& application);
// A bar of that collection by name; empty when there is none.
com::Dispatch BarNamed(const com::Dispatch& application, const std::wstring& name);
// Whether a control with the tag exists anywhere in the application's bars.
bool HasControlTagged(const com::Dispatch& application, const std::wstring& tag);

// Every test starts and ends with nothing of the add-in registered, no settings, no kept bars
// and no host running that a test started; dialogs are answered Cancel and recorded.
class RegistrationTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A setting of the test add-in's module (DisplayAlerts, XLAutomationAddIn, SupportedApps, NoBars).
  void SetModuleSetting(const std::wstring& name, int value);
  std::vector<platform::DialogRecord> Dialogs() const { return watcher_->Records(); }

  std::unique_ptr<platform::DialogWatcher> watcher_;
};

}  // namespace reg_test
