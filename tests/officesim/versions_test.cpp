// The simulated hosts as Office 2007 and later, run as programs in a throw-away prefix: the
// version a program installs (its own program copy with that version resource, CurVer and
// Office's keys), and both plug-ins' bars on the Add-Ins tab, working there as in Office 2003
// ("Add-Ins tab": Office 2007 and later put the command bars add-ins make on it).
#include <windows.h>

#include <string>

#include "gtest/gtest.h"
#include "platform/file_version.h"
#include "platform/registry.h"
#include "tests/officesim/host_process.h"
#include "tests/support/test_support.h"

namespace {

using host_process_test::HostProcess;
using host_process_test::RunSystemProgram;

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string RunExcel(const std::wstring& arguments, const std::string& input = "", int* code = nullptr) {
  HostProcess host(L"EXCEL.EXE", arguments, input);
  const int exit_code = host.Finish();
  if (code != nullptr) *code = exit_code;
  return host.text();
}

std::wstring ClassesValue(const std::wstring& key) {
  platform::Registry classes(HKEY_CLASSES_ROOT, KEY_READ);
  if (!classes.OpenKeyReadOnly(key)) return L"(no key)";
  return classes.TryReadString(L"").value_or(L"(no value)");
}

TEST(HostVersions, EachVersionInstallsItsOwnProgramWithItsVersionAndKeys) {
  const std::string installed = RunExcel(L"--version 16 --install");
  ASSERT_TRUE(Holds(installed, "installed Excel.Application.16: ")) << installed;
  EXPECT_EQ(ClassesValue(L"\\Excel.Application\\CurVer"), L"Excel.Application.16");
  const std::wstring clsid = ClassesValue(L"\\Excel.Application.16\\CLSID");
  std::wstring server = ClassesValue(L"\\CLSID\\" + clsid + L"\\LocalServer32");
  server = server.substr(0, server.find(L" /"));
  EXPECT_NE(server.find(L"\\Office16\\EXCEL.EXE"), std::wstring::npos) << platform::ToUtf8(server);
  // Readers of the entry find the version in the program's version resource.
  const std::optional<platform::FileVersion> version = platform::FileProductVersion(server);
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(version->major, 16);
  platform::Registry machine(HKEY_LOCAL_MACHINE, KEY_READ);
  ASSERT_TRUE(machine.OpenKeyReadOnly(L"\\Software\\Microsoft\\Office\\16.0\\Excel\\InstallRoot"));
  EXPECT_NE(machine.ReadString(L"Path").find(L"\\Office16\\"), std::wstring::npos);
  machine.CloseKey();
  // The copy, started as COM starts it, plays the version it is.
  HostProcess copy(L"Office16\\EXCEL.EXE", L"-", "window\nquit\n");
  copy.Finish();
  EXPECT_TRUE(Holds(copy.text(), "> window")) << copy.text();

  const std::string removed = RunExcel(L"--version 16 --uninstall");
  EXPECT_TRUE(Holds(removed, "uninstalled Excel.Application.16")) << removed;
  EXPECT_EQ(ClassesValue(L"\\Excel.Application\\CurVer"), L"(no key)");
  EXPECT_FALSE(platform::Registry(HKEY_LOCAL_MACHINE, KEY_READ).KeyExists(L"\\Software\\Microsoft\\Office\\16.0\\Excel"));

  // Without --version the program is Office 2003's, as before.
  EXPECT_TRUE(Holds(RunExcel(L"--install"), "installed Excel.Application.11: ")) << "default";
  EXPECT_TRUE(Holds(RunExcel(L"--uninstall"), "uninstalled Excel.Application.11"));
}

// A program copy made by an installation before the program was rebuilt is made again, so
// the installed version runs the new build.
TEST(HostVersions, AnInstallationAfterARebuildCopiesTheNewProgram) {
  ASSERT_TRUE(Holds(RunExcel(L"--version 16 --install"), "installed Excel.Application.16: "));
  const std::wstring program = test::ProgramFolder() + L"EXCEL.EXE";
  const std::wstring copy = test::ProgramFolder() + L"Office16\\EXCEL.EXE";
  const auto write_time = [](const std::wstring& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) << platform::ToUtf8(file);
    ULARGE_INTEGER time{};
    time.LowPart = data.ftLastWriteTime.dwLowDateTime;
    time.HighPart = data.ftLastWriteTime.dwHighDateTime;
    return time.QuadPart;
  };
  {
    // The copy as an earlier build left it: a day older than the program.
    const HANDLE file = CreateFileW(copy.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ULARGE_INTEGER older{};
    older.QuadPart = write_time(program) - 24ull * 3600 * 10000000;
    const FILETIME time{older.LowPart, older.HighPart};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
  }
  ASSERT_LT(write_time(copy), write_time(program));
  ASSERT_TRUE(Holds(RunExcel(L"--version 16 --install"), "installed Excel.Application.16: "));
  EXPECT_GE(write_time(copy), write_time(program));
  EXPECT_TRUE(Holds(RunExcel(L"--version 16 --uninstall"), "uninstalled Excel.Application.16"));
}

TEST(HostVersions, AnUnknownVersionIsAUsageError) {
  int code = 0;
  const std::string text = RunExcel(L"--version 13 -", "", &code);
  EXPECT_EQ(code, 2);
  EXPECT_TRUE(Holds(text, "Office versions are 11, 12, 14, 15 and 16, not 13")) << text;
}

// Both plug-ins, registered as a user registers them, in Excel 2003 and on the Add-Ins tab of
// every later Excel: the same bars, the same message boxes.
TEST(HostVersions, BothPlugInsWorkOnTheAddInsTab) {
  // The plug-ins register for the hosts installed.
  ASSERT_TRUE(Holds(RunExcel(L"--install"), "installed"));
  for (const wchar_t* dll : {L"vntXLEditTest1.dll", L"vntXLEditTest2.dll"}) {
    ASSERT_EQ(RunSystemProgram(L"regsvr32.exe /s \"" + test::ProgramFolder() + dll + L"\""), 0u) << dll;
  }
  for (const char* version : {"11", "12", "14", "15", "16"}) {
    SCOPED_TRACE(version);
    // Excel keeps the bars and their texts between sessions: each session types new ones.
    const std::string one = std::string("one ") + version, two = std::string("two ") + version;
    const std::string text = RunExcel(L"--version " + platform::FromUtf8(version) + L" -",
                                      "ribbon\n"
                                      "type tag:TAG_EDIT_1 \"" + one + "\"\n"
                                      "type tag:{3780BA1D-2CE4-4739-ABF5-F1B3091EAA50} \"" + two + "\"\n"
                                      "quit\n");
    EXPECT_TRUE(Holds(text, "\"OnChange 1. Value = " + one + "\" [OK]")) << text;
    EXPECT_TRUE(Holds(text, "\"OnChange 1. Value = " + two + "\" [OK]")) << text;
    if (std::string(version) == "11") {
      EXPECT_TRUE(Holds(text, "shows no ribbon")) << text;
      continue;
    }
    EXPECT_TRUE(Holds(text, "  tab TabAddIns \"Add-Ins\" built-in")) << text;
    EXPECT_TRUE(Holds(text, "      toolbar \"TEST VNT 1\": \"Caption 1\" \"Caption 2\"")) << text;
    EXPECT_TRUE(Holds(text, "      toolbar \"TEST VNT 2\": \"Caption 1\" \"Caption 2\"")) << text;
  }
}

// The ribbon as a script drives it, with the test add-ins' ribbon add-in registered for real:
// each callback answers with a message box saying what it received.
TEST(HostVersions, AScriptDrivesTheRibbonAndSeesItsCallbacks) {
  ASSERT_EQ(RunSystemProgram(L"regsvr32.exe /s \"" + test::ProgramFolder() + L"vntTestAddIns.dll\""), 0u);
  platform::Registry key;
  ASSERT_TRUE(key.OpenKey(L"\\Software\\Microsoft\\Office\\Excel\\AddIns\\vntTestAddIns.RibbonAddIn", true));
  key.WriteString(L"FriendlyName", L"Ribbon add-in");
  key.WriteInteger(L"LoadBehavior", 3);
  key.CloseKey();
  const std::string text = RunExcel(L"--version 15 -",
                                    "ribbon\n"
                                    "press id:go\n"
                                    "press id:bold\n"
                                    "ribbon-type id:name \"abc\"\n"
                                    "ribbon-select id:list 1\n"
                                    "open-workbook Book2\n"
                                    "press \"label:label of GO\"\n"
                                    "calls\n"
                                    "ui-errors on\n"
                                    "ribbon\n"
                                    "ui-errors off\n"
                                    "quit\n");
  for (const char* expected : {
           "  GetCustomUI(\"Microsoft.Excel.Workbook\") vntTestAddIns.RibbonAddIn",
           "  tab tests \"Tests\"",
           "      button go \"Label of go\" enabled",
           "      toggleButton bold \"Bold\" enabled not pressed",
           "      dropDown list \"List\" enabled items [a \"A\", b \"B\"] selected 0",
           "  ui error: Ribbon add-in: The callback function \"NoSuchCallback\" was not found",
           "\"Ribbon add-in\" \"go in Book1\"",
           "\"Ribbon add-in\" \"bold in Book1 pressed\"",
           "\"Ribbon add-in\" \"name in Book1 text abc\"",
           "\"Ribbon add-in\" \"list in Book1 item b 1\"",
           "\"Ribbon add-in\" \"go in Book2\"",
           "  Call vntTestAddIns.RibbonAddIn.OnPress(<IRibbonControl go>)",
           "  Get IRibbonControl.Context()",
           "\"Microsoft Excel\" \"Custom UI Runtime Error in Ribbon add-in:",
       }) {
    EXPECT_TRUE(Holds(text, expected)) << expected << "\n" << text;
  }
}

}  // namespace
