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
#include "tests/officesim/installed_hosts.h"
#include "tests/support/registry_reads.h"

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
using host_process_test::ClassObjectOffer;
using host_process_test::InProcessHostClass;
using host_process_test::ProcessCount;
using host_process_test::RunScript;
using host_process_test::TakeErrorDescription;
using host_process_test::WaitUntilGone;
using host_process_test::WriteString;
using test::KeyExists;
using test::ReadInteger;
using test::ReadString;

std::wstring AddInKey(office::TvntOfficeHostApp kind, const std::wstring& prog_id);
// The value names of a key in alphabetical order.
std::vector<std::wstring> ValueNames(const std::wstring& key);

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

bool Holds(const std::string& text, const std::string& part);

// Excel or Outlook started as a person starts it, ended when the test is done with it.
class RunningHost : public host_process_test::RunningHost {
 public:
  explicit RunningHost(office::TvntOfficeHostApp kind)
      : host_process_test::RunningHost(kind, kind == office::ohaOutlook ? L"OUTLOOK.EXE" : L"EXCEL.EXE") {}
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
