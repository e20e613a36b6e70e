// Shared pieces of the code-driven tests: the simulated Excel and MapPoint installed and the
// add-in libraries registered once for the run, a fixture with a redirected HKEY_CURRENT_USER,
// and small readers of the host's command bars and the add-in keys.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "com/dispatch.h"
#include "gtest/gtest.h"
#include "office/command_bars.h"
#include "office/hosts.h"
#include "officesim/hosts/driver.h"
#include "tests/support/registry_redirect.h"

namespace codedriven_test {

inline const std::wstring kShipped = L"vntXLEditTest1.VNT_XLEditTest1";
inline const std::wstring kEdits = L"vntCodeDrivenTestAddIns.CodeDrivenEdits";
inline const std::wstring kProbe = L"vntCodeDrivenTestAddIns.CodeDrivenProbe";
inline const std::wstring kThrowing = L"vntCodeDrivenTestAddIns.CodeDrivenThrowing";

// The add-in key of prog_id for a host, as the frameworks compute it.
std::wstring KeyOf(office::TvntOfficeHostApp host, const std::wstring& prog_id);

// Calls an export of one of the add-in libraries next to the test program.
HRESULT CallLibraryExport(const wchar_t* library, const char* name);
// What the test add-ins' UninstallControls saw since the last call.
std::wstring TakeUninstallLog();

class CodeDrivenTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Registers an add-in for a host by hand, as its registrar would: LoadBehavior 3 and the
  // given start mode (none: no VNTStartMode value).
  void RegisterByHand(office::TvntOfficeHostApp host, const std::wstring& prog_id,
                      const std::optional<std::wstring>& start_mode = L"FIRSTSTART");
  // A string value of an add-in key; std::nullopt when key or value is missing.
  std::optional<std::wstring> Value(office::TvntOfficeHostApp host, const std::wstring& prog_id,
                                    const std::wstring& name) const;
  void SetValue(office::TvntOfficeHostApp host, const std::wstring& prog_id, const std::wstring& name,
                const std::wstring& text);

  // The application's command bars of a running host, and look-ups in them.
  static office::CommandBars BarsOf(const officesim::Driver& driver);
  static office::CommandBar Bar(const office::CommandBars& bars, const std::wstring& name);
  static office::CommandBarControl Control(const office::CommandBars& bars, long type, const std::wstring& tag);
  // The add-in's probe (its COMAddIn.Object), empty when it is not connected.
  static com::Dispatch Probe(const officesim::Driver& driver, const std::wstring& prog_id);
  static std::wstring Text(const com::Dispatch& probe, const wchar_t* property);
  static std::wstring Run(const com::Dispatch& probe, const std::wstring& operation, const std::wstring& bar,
                          const std::wstring& caption = L"", const std::wstring& tag = L"");
  // The extensibility calls since the last call, one line each.
  std::vector<std::wstring> NewCalls(const officesim::Driver& driver);
  // The texts of the dialogs shown since the last call.
  std::vector<std::wstring> NewDialogs(const officesim::Driver& driver);

  officesim::DriverOptions KeepingBars() const;

  test::RedirectedRegistry registry_{test::RedirectedRegistry::kCurrentUser};
  std::wstring bar_file_;
  size_t calls_seen_ = 0;
  size_t dialogs_seen_ = 0;
};

}  // namespace codedriven_test
