// What the framework reads from the machine: the running programs (a simulated Excel run as a
// child) and a host's major version from its local server's version resource.
#include <string>

#include "codedriven/process_list.h"
#include "com/guid.h"
#include "office/hosts.h"
#include "platform/text.h"
#include "platform/registry.h"
#include "tests/officesim/host_process.h"
#include "tests/support/test_support.h"

namespace codedriven_test {
namespace {

TEST(ProcessListTest, ARunningSimulatedExcelIsFoundByItsExecutableName) {
  // The child waits for its script's end, which comes when its input closes: it is running
  // while we look.
  host_process_test::HostProcess excel(L"EXCEL.EXE", L"-", "wait 15000\n");
  ASSERT_TRUE(excel.ReadThrough("> wait 15000")) << excel.text();
  const vrk::TProcessList list;
  EXPECT_TRUE(list.IsRunning(L"EXCEL.EXE"));
  EXPECT_TRUE(list.IsRunning(L"excel.exe")) << "the name is upper-cased before the comparison";
  EXPECT_FALSE(list.IsRunning(L"C:\\Office\\EXCEL.EXE")) << "whole names, no paths";
  EXPECT_FALSE(list.IsRunning(L""));
  EXPECT_FALSE(list.IsRunning(L"UNKNOWN")) << "the mark of an unreadable process is no program";
  EXPECT_FALSE(list.IsRunning(L"WINWORD.EXE"));
  for (const std::wstring& name : list.Names()) EXPECT_FALSE(name.empty());
}

TEST(ProcessListTest, UnreadableProcessesAndEmptyNamesMatchNothing) {
  const vrk::TProcessList list({L"UNKNOWN", L"excel.exe", L"UNKNOWN"});
  EXPECT_EQ(list.Names(), (std::vector<std::wstring>{L"UNKNOWN", L"EXCEL.EXE", L"UNKNOWN"}));
  EXPECT_TRUE(list.IsRunning(L"Excel.Exe"));
  EXPECT_FALSE(list.IsRunning(L"UNKNOWN"));
  EXPECT_FALSE(list.IsRunning(L"unknown"));
  EXPECT_FALSE(list.IsRunning(L""));
}

TEST(ProcessListTest, BothWaysOfFillingSeeThisProgram) {
  vrk::TProcessList list;
  list.FillFromSnapshot();
  EXPECT_TRUE(list.IsRunning(L"codedriven_tests.exe"));
  list.FillFromProcessIds();
  EXPECT_TRUE(list.IsRunning(L"codedriven_tests.exe"));
  EXPECT_EQ(std::wstring(vrk::HostExecutableName(office::ohaMapPoint)), L"MAPPOINT.EXE");
}

// A ProgID of our own whose class has the given LocalServer32 command (none: no such key).
class FakeHost {
 public:
  explicit FakeHost(const std::optional<std::wstring>& local_server) {
    platform::Registry classes(HKEY_CLASSES_ROOT);
    EXPECT_TRUE(classes.OpenKey(L"\\vntTests.FakeHost\\CLSID", true));
    classes.WriteString(L"", kClass);
    if (local_server) {
      EXPECT_TRUE(classes.OpenKey(L"\\CLSID\\" + std::wstring(kClass) + L"\\LocalServer32", true));
      classes.WriteString(L"", *local_server);
    }
  }
  ~FakeHost() {
    platform::Registry classes(HKEY_CLASSES_ROOT);
    classes.DeleteKey(L"\\vntTests.FakeHost");
    classes.DeleteKey(L"\\CLSID\\" + std::wstring(kClass));
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

 private:
  static constexpr const wchar_t* kClass = L"{7C1D3E5F-2A4B-4C8D-9E61-3F5A7B9C0D01}";
};

TEST(HostVersionTest, TheMajorVersionComesFromTheLocalServersExecutable) {
  EXPECT_EQ(vrk::GetHostMajorVersion(L"Excel.Application"), 11);
  EXPECT_EQ(vrk::GetHostMajorVersion(L"MapPoint.Application"), 10) << "MapPoint 9.x counts as 10";
  EXPECT_EQ(vrk::GetHostMajorVersion(L"Nobody.Application"), 0);
}

TEST(HostVersionTest, LocalServerCommandsAreReadUpToTheirFirstSwitch) {
  const std::wstring excel = test::ProgramFolder() + L"EXCEL.EXE";
  const struct {
    std::optional<std::wstring> local_server;
    int version;
  } cases[] = {
      {excel + L" /automation", 11},
      {excel + L"   -Embedding /x", 0},  // a dash is no switch here: the whole text names no file
      {excel, 11},
      {L"\"" + excel + L"\" /automation", 0},
      {std::nullopt, 0},
      {L"", 0},
  };
  for (const auto& c : cases) {
    const FakeHost host(c.local_server);
    EXPECT_EQ(vrk::GetHostMajorVersion(L"vntTests.FakeHost"), c.version)
        << platform::ToUtf8(c.local_server.value_or(L"(no LocalServer32)"));
  }
}

}  // namespace
}  // namespace codedriven_test
