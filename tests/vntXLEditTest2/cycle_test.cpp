// vntXLEditTest2 installed and removed as a new user does it: regsvr32 with Excel installed,
// Excel started as a program shows the bar and a message box per committed text, regsvr32 /u
// takes the bar out of what Excel keeps and the keys away.
#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/win32_error.h"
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

// The lines of a transcript from the one that equals first up to (not including) the next
// echoed command.
std::vector<std::string> LinesOf(const std::string& text, const std::string& first) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (inside && line.rfind("> ", 0) == 0) break;
    if (line == first) inside = true;
    if (inside) lines.push_back(line);
  }
  return lines;
}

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

// Both plug-ins in Outlook (their Excel keys copied to Outlook's AddIns key): Outlook 2003 begins
// its shutdown only once its add-ins hold none of its objects ("Systematically Releasing
// Objects", MSDN bb623945), so closing its last explorer must let each let go and Outlook quit,
// calling OnBeginShutdown and OnDisconnection as it does.
TEST(PlugInCycle, BothPlugInsLetOutlookQuitWhenItsLastExplorerCloses) {
  struct PlugIn {
    const wchar_t* library;
    const wchar_t* prog_id;
  };
  const PlugIn plug_ins[] = {{L"vntXLEditTest2.dll", L"vntXLEditTest2.VNT_XLEditTest2"},
                             {L"vntXLEditTest1.dll", L"vntXLEditTest1.VNT_XLEditTest1"}};
  platform::Registry registry(HKEY_CURRENT_USER);
  for (const PlugIn& plug_in : plug_ins) {
    const std::wstring dll = L"\"" + test::ProgramFolder() + plug_in.library + L"\"";
    ASSERT_EQ(RunSystemProgram(L"regsvr32.exe /s " + dll), 0u) << platform::ToUtf8(plug_in.library);
    platform::Registry excel(HKEY_CURRENT_USER, KEY_READ);
    ASSERT_TRUE(excel.OpenKeyReadOnly(L"\\Software\\Microsoft\\Office\\Excel\\AddIns\\" + std::wstring(plug_in.prog_id)));
    ASSERT_TRUE(registry.OpenKey(L"\\Software\\Microsoft\\Office\\Outlook\\AddIns\\" + std::wstring(plug_in.prog_id), true));
    for (const std::wstring& name : excel.GetValueNames()) {
      try {
        registry.WriteInteger(name, excel.ReadInteger(name));
      } catch (const platform::Win32Error&) {
        registry.WriteString(name, excel.ReadString(name));  // not a number: a text
      }
    }
  }

  HostProcess outlook(L"OUTLOOK.EXE", L"-", "addins\nclose-explorer Inbox\n");
  const int exit_code = outlook.Finish();
  const std::string text = outlook.text();
  const std::vector<std::string> closing = LinesOf(text, "> close-explorer Inbox");
  ASSERT_FALSE(closing.empty()) << text;
  EXPECT_EQ(closing.back(), "  the host has quit") << text;
  EXPECT_FALSE(Holds(text, "cannot quit")) << text;
  for (const PlugIn& plug_in : plug_ins) {
    const std::string prog_id = platform::ToUtf8(plug_in.prog_id);
    EXPECT_TRUE(Holds(text, "OnBeginShutdown() " + prog_id)) << text;
    EXPECT_TRUE(Holds(text, "OnDisconnection(0) " + prog_id)) << text;
  }
  EXPECT_EQ(exit_code, 0) << text;
}

}  // namespace
