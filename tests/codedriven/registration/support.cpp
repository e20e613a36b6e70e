#include "tests/codedriven/registration/support.h"

#include <objbase.h>

#include <algorithm>

#include "com/guid.h"
#include "office/addin_keys.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/test_support.h"

namespace cdreg_test {
namespace {

constexpr const wchar_t* kHostPrograms[] = {L"EXCEL.EXE", L"OUTLOOK.EXE", L"MAPPOINT.EXE"};
const std::wstring kAllProgIds[] = {kShipped, kHostsAddIn, kAlertsAddIn, kAutomationAddIn,
                                    L"vntXLEditTest2.VNT_XLEditTest2"};

// The simulated hosts keep their bars under %APPDATA%; this run keeps them in a folder of its
// own, so that other test programs sharing the drive do not see them. Hosts started by this
// program, directly or through COM, inherit the setting.
void UsePrivateProfile() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"vnt-cdreg-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  SetEnvironmentVariableW(L"APPDATA", folder.c_str());
}

std::wstring BarFile(const wchar_t* host) {
  wchar_t folder[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"APPDATA", folder, MAX_PATH);
  return std::wstring(folder, length) + L"\\vnt-officesim\\" + host + L".bars";
}

// Outlook started through COM shows no window, as the real one does; the simulated one opens
// an explorer unless told otherwise on its command line.
void StartOutlookWithoutExplorerThroughCom() {
  CLSID clsid{};
  ASSERT_HRESULT_SUCCEEDED(CLSIDFromProgID(L"Outlook.Application", &clsid));
  platform::Registry classes(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(classes.OpenKey(L"\\CLSID\\" + com::GuidToString(clsid) + L"\\LocalServer32", false));
  const std::wstring command = classes.ReadString(L"");
  if (command.find(L"--no-explorer") == std::wstring::npos) classes.WriteString(L"", command + L" --no-explorer");
}

class Installation : public testing::Environment {
 public:
  void SetUp() override {
    UsePrivateProfile();
    for (const wchar_t* exe : kHostPrograms) {
      host_process_test::HostProcess install(exe, L"--install", "");
      ASSERT_EQ(install.Finish(), 0) << "cannot install " << platform::ToUtf8(exe);
    }
    StartOutlookWithoutExplorerThroughCom();
  }
};

const testing::Environment* const kInstallation = testing::AddGlobalTestEnvironment(new Installation);

void EndStrayHosts() {
  host_process_test::EndProcessesOf(std::vector<std::wstring>(std::begin(kHostPrograms), std::end(kHostPrograms)));
}

// Removes everything registration may have written and every host a test left running.
void CleanState() {
  EndStrayHosts();
  for (const office::HostInfo& host : office::kHosts) {
    for (const std::wstring& prog_id : kAllProgIds) host_process_test::DeleteTree(HKEY_CURRENT_USER, AddInKey(host.kind, prog_id));
  }
  host_process_test::DeleteTree(HKEY_CURRENT_USER, kExcelOptions);
  for (const wchar_t* host : {L"Excel", L"Outlook", L"MapPoint"}) DeleteFileW(BarFile(host).c_str());
}

HRESULT SelectAndCall(int index, const char* name) {
  static HMODULE library = LoadLibraryW((test::ProgramFolder() + L"vntCdRegTests.dll").c_str());
  if (library == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  auto select = reinterpret_cast<void(WINAPI*)(int)>(reinterpret_cast<void*>(GetProcAddress(library, "vntCdRegSelect")));
  if (select == nullptr) return E_NOTIMPL;
  select(index);
  return CallExport(L"vntCdRegTests.dll", name);
}

}  // namespace

HRESULT CallExport(const wchar_t* library, const char* name) {
  HMODULE module = LoadLibraryW((test::ProgramFolder() + library).c_str());  // kept for the run
  if (module == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  auto call = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return call == nullptr ? E_NOTIMPL : call();
}

HRESULT RegisterTestAddIn(int index) { return SelectAndCall(index, "DllRegisterServer"); }
HRESULT UnregisterTestAddIn(int index) { return SelectAndCall(index, "DllUnregisterServer"); }

std::wstring AddInKey(office::TvntOfficeHostApp kind, const std::wstring& prog_id) {
  return office::AddInKey(kind, prog_id);
}

std::vector<std::wstring> ValueNames(const std::wstring& key) {
  std::vector<std::wstring> names = test::ValueNames(key);
  std::sort(names.begin(), names.end());
  return names;
}

ProcessWatch::ProcessWatch(std::vector<std::wstring> executables)
    : executables_(std::move(executables)), most_(executables_.size()) {
  thread_ = std::thread([this] {
    while (!done_) {
      for (size_t i = 0; i < executables_.size(); ++i) most_[i] = std::max<size_t>(most_[i], ProcessCount(executables_[i]));
      Sleep(10);
    }
  });
}

ProcessWatch::~ProcessWatch() { Stop(); }

std::vector<size_t> ProcessWatch::Stop() {
  done_ = true;
  if (thread_.joinable()) thread_.join();
  std::vector<size_t> most;
  for (const auto& count : most_) most.push_back(count);
  return most;
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void RegistrationTest::SetUp() {
  CleanState();
  watcher_ = std::make_unique<platform::DialogWatcher>(IDCANCEL);
}

void RegistrationTest::TearDown() {
  watcher_.reset();
  CleanState();
}

}  // namespace cdreg_test
