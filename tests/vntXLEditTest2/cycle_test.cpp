// vntXLEditTest2 installed and removed as a new user does it: regsvr32 with Excel installed,
// Excel started as a program shows the bar and a message box per committed text, regsvr32 /u
// takes the bar out of what Excel keeps and the keys away.
#include <windows.h>

#include <string>

#include "gtest/gtest.h"
#include "platform/registry.h"
#include "tests/officesim/host_process.h"
#include "tests/support/test_support.h"

namespace {

using host_process_test::HostProcess;
using host_process_test::RunSystemProgram;

const std::wstring kAddInKey = L"\\Software\\Microsoft\\Office\\Excel\\AddIns\\vntXLEditTest2.VNT_XLEditTest2";

std::string Excel(const std::string& script) {
  HostProcess excel(L"EXCEL.EXE", L"-", script);
  excel.Finish();
  return excel.text();
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PlugInCycle, RegisterUseAndUnregisterAsANewUser) {
  HostProcess install(L"EXCEL.EXE", L"--install", "");
  ASSERT_EQ(install.Finish(), 0);
  const std::wstring dll = L"\"" + test::ProgramFolder() + L"vntXLEditTest2.dll\"";
  ASSERT_EQ(RunSystemProgram(L"regsvr32.exe /s " + dll), 0u);
  platform::Registry registry(HKEY_CURRENT_USER, KEY_READ);
  ASSERT_TRUE(registry.KeyExists(kAddInKey));

  const std::string used = Excel(
      "dump\n"
      "type tag:{3780BA1D-2CE4-4739-ABF5-F1B3091EAA50} \"abc\"\n"
      "type tag:{97310D05-C3A1-4086-B95E-E9DE81B4F9D1} \"abc\"\n"
      "quit\n");
  EXPECT_TRUE(Holds(used, "Bar \"TEST VNT 2\" position=4")) << used;
  EXPECT_TRUE(Holds(used, "caption=\"Caption 1\" tag=\"{3780BA1D-2CE4-4739-ABF5-F1B3091EAA50}\"")) << used;
  EXPECT_TRUE(Holds(used, "caption=\"Caption 2\" tag=\"{97310D05-C3A1-4086-B95E-E9DE81B4F9D1}\"")) << used;
  EXPECT_TRUE(Holds(used, "\"OnChange 1. Value = abc\" [OK]")) << used;
  EXPECT_TRUE(Holds(used, "\"OnChange 2. Value = abc\" [OK]")) << used;
  EXPECT_TRUE(Holds(Excel("dump\n"), "Bar \"TEST VNT 2\"")) << "Excel kept the bar between sessions";

  ASSERT_EQ(RunSystemProgram(L"regsvr32.exe /s /u " + dll), 0u);
  // The Excel the clean-up started writes what it keeps as it quits.
  EXPECT_TRUE(host_process_test::WaitUntilGone(L"EXCEL.EXE"));
  EXPECT_FALSE(registry.KeyExists(kAddInKey));
  EXPECT_FALSE(platform::Registry(HKEY_CLASSES_ROOT, KEY_READ).KeyExists(L"\\vntXLEditTest2.VNT_XLEditTest2"));
  const std::string after = Excel("dump\n");
  EXPECT_FALSE(Holds(after, "TEST VNT 2")) << "the bar went from what Excel keeps\n" << after;
}

}  // namespace
