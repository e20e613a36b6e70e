// What registration writes: the add-in key of every supported, installed host with its five
// values, and Excel's "OPEN" entry for an automation add-in.
#include <algorithm>
#include <map>

#include "office/excel_options.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/component_registration/support.h"
#include "tests/support/test_support.h"

namespace reg_test {
namespace {

const std::wstring kOptions = L"\\Software\\Microsoft\\Office\\11.0\\Excel\\Options";
const std::wstring kOurEntry = L"/A \"vntRegTests.RegTestAddIn\"";

using RegistryLayout = RegistrationTest;

TEST_F(RegistryLayout, TheDefaultModuleWritesExactlyExcelsKeyWithItsFiveValues) {
  WriteString(kOptions, L"DefSheets", L"3");  // an options key that would take an entry
  ASSERT_SUCCEEDED(Register());
  const std::wstring key = AddInKey(office::ohaExcel);
  // The registry lists values in its own order, not in the order they were written.
  std::vector<std::wstring> names = ValueNames(key);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::wstring>{L"CommandLineSafe", L"Description", L"FriendlyName", L"LoadBehavior", L"VNTStartMode"}));
  EXPECT_EQ(ReadString(key, L"FriendlyName"), kAddInName);
  EXPECT_EQ(ReadString(key, L"Description"), L"");
  EXPECT_EQ(ReadInteger(key, L"LoadBehavior"), 3);
  EXPECT_EQ(ReadInteger(key, L"CommandLineSafe"), 0);
  EXPECT_EQ(ReadString(key, L"VNTStartMode"), L"FIRSTSTART");
  for (const office::HostInfo& host : office::kHosts) {
    if (host.kind == office::ohaExcel) continue;
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, AddInKey(host.kind))) << platform::ToUtf8(host.name);
  }
  EXPECT_EQ(ValueNames(kOptions), std::vector<std::wstring>{L"DefSheets"}) << "no automation add-in entry";
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"\\" + kProgId)) << "the class entries";
  EXPECT_TRUE(Dialogs().empty());
}

TEST_F(RegistryLayout, OnlySupportedHostsThatAreInstalledGetAKey) {
  SetModuleSetting(L"SupportedApps", office::HostSet(office::ohaExcel) | office::HostSet(office::ohaWord) |
                                         office::HostSet(office::ohaPowerPoint) | office::HostSet(office::ohaMapPoint));
  ASSERT_SUCCEEDED(Register());
  EXPECT_EQ(ReadString(AddInKey(office::ohaExcel), L"VNTStartMode"), L"FIRSTSTART");
  EXPECT_EQ(ReadString(AddInKey(office::ohaWord), L"VNTStartMode"), L"FIRSTSTART");
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, AddInKey(office::ohaPowerPoint))) << "not installed";
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, AddInKey(office::ohaMapPoint))) << "not installed";
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, AddInKey(office::ohaOutlook))) << "installed, not supported";
}

TEST_F(RegistryLayout, ReRegistrationKeepsTheRecordsAndResetsTheStartMode) {
  ASSERT_SUCCEEDED(Register());
  const std::wstring key = AddInKey(office::ohaExcel);
  WriteString(key, L"VNTStartMode", L"NORMAL");
  WriteInteger(key, L"LoadBehavior", 2);
  WriteInteger(key + L"\\CommandBars", kBarName, 4);
  WriteInteger(key + L"\\Controls", kTag1, 5);
  ASSERT_SUCCEEDED(Register());
  EXPECT_EQ(ReadString(key, L"VNTStartMode"), L"FIRSTSTART");
  EXPECT_EQ(ReadInteger(key, L"LoadBehavior"), 3);
  EXPECT_EQ(ReadInteger(key + L"\\CommandBars", kBarName), 4);
  EXPECT_EQ(ReadInteger(key + L"\\Controls", kTag1), 5);
}

TEST_F(RegistryLayout, AHostOutsideSupportedAppsIsNeverWrittenReadOrDeleted) {
  const std::wstring word = AddInKey(office::ohaWord);
  WriteString(word, L"VNTStartMode", L"NORMAL");
  WriteInteger(word, L"LoadBehavior", 3);
  WriteInteger(word + L"\\Controls", kTag1, 1);
  ASSERT_SUCCEEDED(Register());
  ASSERT_SUCCEEDED(Unregister());
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, AddInKey(office::ohaExcel)));
  EXPECT_EQ(ReadString(word, L"VNTStartMode"), L"NORMAL");
  EXPECT_EQ(ReadInteger(word, L"LoadBehavior"), 3);
  EXPECT_EQ(ReadInteger(word + L"\\Controls", kTag1), 1);
  EXPECT_EQ(ProcessCount(L"WINWORD.EXE"), 0u) << "Word was not reached";
}

// Excel's options hold these values before registration; the add-in's entry is to get the name.
struct OpenCase {
  const char* what;
  std::vector<std::wstring> existing;
  std::wstring expected;
};

class OpenEntryName : public RegistrationTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(OpenEntryName, IsChosenAmongTheExistingValuesAndNeverOverwritesOne) {
  SetModuleSetting(L"XLAutomationAddIn", 1);
  std::map<std::wstring, std::wstring> before;
  WriteString(kOptions, L"Pos", L"1,1");
  before[L"Pos"] = L"1,1";
  for (const std::wstring& name : GetParam().existing) {
    before[name] = L"/A \"Stranger." + name + L"\"";
    WriteString(kOptions, name, before[name]);
  }
  ASSERT_SUCCEEDED(Register());
  std::vector<std::wstring> added;
  for (const std::wstring& name : ValueNames(kOptions)) {
    if (before.count(name) == 0) {
      added.push_back(name);
    } else {
      EXPECT_EQ(ReadString(kOptions, name), before[name]) << platform::ToUtf8(name) << " was overwritten";
    }
  }
  ASSERT_EQ(added, std::vector<std::wstring>{GetParam().expected});
  EXPECT_EQ(ReadString(kOptions, GetParam().expected), kOurEntry);
}

std::vector<std::wstring> OpenThrough(int last) {
  std::vector<std::wstring> names;
  for (int n = 1; n <= last; ++n) names.push_back(L"OPEN" + std::to_wstring(n));
  return names;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenEntryName,
    testing::Values(OpenCase{"None", {}, L"OPEN"}, OpenCase{"OnlyOpen", {L"OPEN"}, L"OPEN1"},
                    OpenCase{"OpenToOpen2", {L"OPEN", L"OPEN1", L"OPEN2"}, L"OPEN3"},
                    OpenCase{"OpenAndOpen2", {L"OPEN", L"OPEN2"}, L"OPEN3"},
                    // OPEN9 sorts last and OPEN10 exists: one above the highest number instead.
                    OpenCase{"Open1ToOpen10", OpenThrough(10), L"OPEN11"},
                    // A name without a number after OPEN is nobody's entry.
                    OpenCase{"NameWithoutNumberSortsLast", {L"OPEN", L"OPENX"}, L"OPEN1"},
                    OpenCase{"LetterCaseIgnored", {L"open", L"Open1"}, L"OPEN2"}),
    [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.what); });

TEST_F(RegistryLayout, NoOptionsKeyMeansNoEntryAndNoKeyMade) {
  SetModuleSetting(L"XLAutomationAddIn", 1);
  ASSERT_SUCCEEDED(Register());
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kOptions));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, AddInKey(office::ohaExcel)));
}

// Sets Excel's CurVer for a test (none: removes it) and puts the installed one back afterwards.
class ExcelCurVer {
 public:
  explicit ExcelCurVer(const std::optional<std::wstring>& value) {
    platform::Registry classes(HKEY_CLASSES_ROOT);
    EXPECT_TRUE(classes.OpenKey(L"\\Excel.Application\\CurVer", false));
    installed_ = classes.ReadString(L"");
    if (value) {
      classes.WriteString(L"", *value);
    } else {
      classes.CloseKey();
      classes.DeleteKey(L"\\Excel.Application\\CurVer");
    }
  }
  ~ExcelCurVer() {
    platform::Registry classes(HKEY_CLASSES_ROOT);
    EXPECT_TRUE(classes.OpenKey(L"\\Excel.Application\\CurVer", true));
    classes.WriteString(L"", installed_);
  }

 private:
  std::wstring installed_;
};

class UnreadableExcelVersion : public RegistrationTest,
                               public testing::WithParamInterface<std::optional<std::wstring>> {};

TEST_P(UnreadableExcelVersion, NeitherWritesNorRemovesAnEntry) {
  const ExcelCurVer cur_ver(GetParam());
  for (int version : {9, 11}) WriteString(office::ExcelOptionsKey(version), L"OPEN", kOurEntry);
  SetModuleSetting(L"XLAutomationAddIn", 1);
  ASSERT_SUCCEEDED(Register());
  ASSERT_SUCCEEDED(Unregister());
  for (int version : {9, 11}) {
    EXPECT_EQ(ValueNames(office::ExcelOptionsKey(version)), std::vector<std::wstring>{L"OPEN"}) << version;
  }
  platform::Registry(HKEY_CURRENT_USER).DeleteKey(office::ExcelOptionsKey(9));
}

INSTANTIATE_TEST_SUITE_P(CurVer, UnreadableExcelVersion,
                         testing::Values(std::optional<std::wstring>(L"Excel.Application.9"),
                                         std::optional<std::wstring>(L"Excel.Application.eleven"),
                                         std::optional<std::wstring>()),
                         [](const testing::TestParamInfo<std::optional<std::wstring>>& info) {
                           return std::string(info.index == 0 ? "Version9" : info.index == 1 ? "NotANumber" : "Missing");
                         });

// Registering again (an update, a repair) must not list the add-in a second time: Excel would
// load it twice, and the one unregistration, which removes one entry, would leave the other.
TEST_F(RegistryLayout, RegisteringTwiceAddsNoSecondEntryAndOneUnregistrationLeavesNone) {
  SetModuleSetting(L"XLAutomationAddIn", 1);
  WriteString(kOptions, L"OPEN", L"/A \"vntRegTests.RegTestAddInPlus\"");  // another add-in's
  ASSERT_SUCCEEDED(Register());
  ASSERT_SUCCEEDED(Register());
  std::vector<std::wstring> names = ValueNames(kOptions);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"OPEN", L"OPEN1"}));
  EXPECT_EQ(ReadString(kOptions, L"OPEN1"), kOurEntry);
  ASSERT_SUCCEEDED(Unregister());
  EXPECT_EQ(ValueNames(kOptions), std::vector<std::wstring>{L"OPEN"}) << "only the other add-in's entry is left";
}

TEST_F(RegistryLayout, UnregistrationRemovesOnlyTheFirstEntryNamingTheWholeProgId) {
  ASSERT_SUCCEEDED(Register());
  SetModuleSetting(L"XLAutomationAddIn", 1);
  WriteString(kOptions, L"OPEN", L"/A \"vntRegTests.RegTestAddInPlus\"");  // another add-in's
  WriteString(kOptions, L"OPEN1", kOurEntry);
  WriteString(kOptions, L"OPEN2", kOurEntry);
  WriteInteger(kOptions, L"OPEN0", 5);  // looked at before OPEN1, and no text
  ASSERT_SUCCEEDED(Unregister());
  std::vector<std::wstring> left = ValueNames(kOptions);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::wstring>{L"OPEN", L"OPEN0", L"OPEN2"}));
  EXPECT_EQ(ReadString(kOptions, L"OPEN"), L"/A \"vntRegTests.RegTestAddInPlus\"");
}

}  // namespace
}  // namespace reg_test
