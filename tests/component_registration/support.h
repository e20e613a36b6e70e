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
#include "tests/officesim/installed_hosts.h"
#include "tests/support/registry_reads.h"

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
using host_process_test::ClassObjectOffer;
using host_process_test::InProcessHostClass;
using host_process_test::ProcessCount;
using host_process_test::RunScript;
using host_process_test::TakeErrorDescription;
using host_process_test::WaitUntilGone;
using host_process_test::WriteInteger;
using host_process_test::WriteString;
using test::KeyExists;
using test::ReadInteger;
using test::ReadString;
using test::ValueNames;

std::wstring AddInKey(office::TvntOfficeHostApp kind);

// The file the simulated host keeps its custom bars in between sessions.
std::wstring BarFile(office::TvntOfficeHostApp kind);


// The simulated host of that kind ("EXCEL.EXE" for Excel).
const wchar_t* ExeOf(office::TvntOfficeHostApp kind);

// A host program started as a person starts it, ended when the test is done with it.
class RunningHost : public host_process_test::RunningHost {
 public:
  explicit RunningHost(office::TvntOfficeHostApp kind) : host_process_test::RunningHost(kind, ExeOf(kind)) {}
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
