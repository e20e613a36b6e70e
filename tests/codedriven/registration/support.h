// What the code-driven registration tests share: the simulated Excel, Outlook and MapPoint
// installed in this throw-away prefix, the add-in libraries' exports, registry readers, host
// programs run as a person runs them, and a fixture that starts and ends every test with
// nothing of the add-ins registered and no host running.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "com/dispatch.h"
#include "gtest/gtest.h"
#include "office/hosts.h"
#include "platform/dialog_watcher.h"
#include "tests/officesim/host_process.h"

namespace cdreg_test {

inline const std::wstring kShipped = L"vntXLEditTest1.VNT_XLEditTest1";
inline const std::wstring kHostsAddIn = L"vntCdRegTests.CdRegHosts";
inline const std::wstring kAlertsAddIn = L"vntCdRegTests.CdRegAlerts";
inline const std::wstring kAutomationAddIn = L"vntCdRegTests.CdRegAutomation";
// Excel's options key for the simulated Excel 11.
inline const std::wstring kExcelOptions = L"\\Software\\Microsoft\\Office\\11.0\\Excel\\Options";

// The exports of the shipped plug-in and of the test add-ins' library (each loaded once).
HRESULT CallExport(const wchar_t* library, const char* name);
inline HRESULT RegisterShipped() { return CallExport(L"vntXLEditTest1.dll", "DllRegisterServer"); }
inline HRESULT UnregisterShipped() { return CallExport(L"vntXLEditTest1.dll", "DllUnregisterServer"); }
// Registration and unregistration of one test add-in: 0 CdRegHosts, 1 CdRegAlerts,
// 2 CdRegAutomation.
HRESULT RegisterTestAddIn(int index);
HRESULT UnregisterTestAddIn(int index);
// The description of the thread's COM error information, empty when there is none.
std::wstring TakeErrorDescription();

std::wstring AddInKey(office::TvntOfficeHostApp kind, const std::wstring& prog_id);
bool KeyExists(HKEY root, const std::wstring& path);
std::optional<std::wstring> ReadString(const std::wstring& key, const std::wstring& name);
std::optional<int> ReadInteger(const std::wstring& key, const std::wstring& name);
std::vector<std::wstring> ValueNames(const std::wstring& key);
void WriteString(const std::wstring& key, const std::wstring& name, const std::wstring& value);

// How many processes run the executable ("EXCEL.EXE").
size_t ProcessCount(const std::wstring& exe);
// Waits until no process runs the executable; false after 15 s.
bool WaitUntilGone(const std::wstring& exe);

// The most processes of each executable seen at once while it lives: a host started and quit
// during a call shows here.
class ProcessWatch {
 public:
  explicit ProcessWatch(std::vector<std::wstring> executables);
  ~ProcessWatch();
  ProcessWatch(const ProcessWatch&) = delete;
  ProcessWatch& operator=(const ProcessWatch&) = delete;
  // Stops watching; the most seen of executables[i].
  std::vector<size_t> Stop();

 private:
  std::vector<std::wstring> executables_;
  std::vector<std::atomic<size_t>> most_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Runs a host program with a script to its end; the transcript.
std::string RunScript(const std::wstring& exe, const std::string& script);
bool Holds(const std::string& text, const std::string& part);

// A host program started as a person starts it, without a script: it loads its add-ins and
// enters the running object table. Ended when the test is done with it.
class RunningHost {
 public:
  // Excel or Outlook.
  explicit RunningHost(office::TvntOfficeHostApp kind);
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

// Every test starts and ends with nothing of the add-ins registered, no Excel options, no kept
// bars and no host running; dialogs are answered Cancel and recorded.
class RegistrationTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::vector<platform::DialogRecord> Dialogs() const { return watcher_->Records(); }

  std::unique_ptr<platform::DialogWatcher> watcher_;
};

}  // namespace cdreg_test
