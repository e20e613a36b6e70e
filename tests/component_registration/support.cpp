#include "tests/component_registration/support.h"

#include <objbase.h>


#include "office/addin_keys.h"
#include "office/office_iids.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/test_support.h"

namespace reg_test {

namespace {

constexpr wchar_t kSettingsKey[] = L"\\Software\\vnt-tests\\registration";
// The test add-in's class and type library, as its IDL gives them.
const std::wstring kClassId = L"{8E41C6B2-2D7A-4F35-9B18-6A0C3E5D7F21}";
const std::wstring kLibraryId = L"{8E41C6B0-2D7A-4F35-9B18-6A0C3E5D7F21}";

// Installs the simulated Excel, Word and Outlook in this prefix once for the whole run.
class Installation : public testing::Environment {
 public:
  void SetUp() override {
    for (const wchar_t* exe : {L"EXCEL.EXE", L"WINWORD.EXE", L"OUTLOOK.EXE"}) {
      host_process_test::HostProcess install(exe, L"--install", "");
      ASSERT_EQ(install.Finish(), 0) << "cannot install " << platform::ToUtf8(exe);
    }
  }
};

const testing::Environment* const kInstallation = testing::AddGlobalTestEnvironment(new Installation);

// Removes everything registration may have written and every host a test left running.
void CleanState() {
  for (const office::HostInfo& host : office::kHosts) host_process_test::DeleteTree(HKEY_CURRENT_USER, AddInKey(host.kind));
  host_process_test::DeleteTree(HKEY_CURRENT_USER, L"\\Software\\Microsoft\\Office\\11.0\\Excel\\Options");
  host_process_test::DeleteTree(HKEY_CURRENT_USER, kSettingsKey);
  host_process_test::DeleteTree(HKEY_CLASSES_ROOT, L"\\" + kProgId);
  host_process_test::DeleteTree(HKEY_CLASSES_ROOT, L"\\CLSID\\" + kClassId);
  host_process_test::DeleteTree(HKEY_CLASSES_ROOT, L"\\TypeLib\\" + kLibraryId);
  host_process_test::EndProcessesOf({L"EXCEL.EXE", L"WINWORD.EXE", L"OUTLOOK.EXE"});
  for (office::TvntOfficeHostApp kind : {office::ohaExcel, office::ohaWord, office::ohaOutlook}) {
    DeleteFileW(BarFile(kind).c_str());
  }
}

}  // namespace

const wchar_t* ExeOf(office::TvntOfficeHostApp kind) {
  switch (kind) {
    case office::ohaExcel:
      return L"EXCEL.EXE";
    case office::ohaWord:
      return L"WINWORD.EXE";
    case office::ohaOutlook:
      return L"OUTLOOK.EXE";
    default:
      return L"";
  }
}

HRESULT CallExport(const char* name) {
  static HMODULE library = LoadLibraryW((test::ProgramFolder() + L"vntRegTests.dll").c_str());
  if (library == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  auto call = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  return call == nullptr ? E_NOTIMPL : call();
}

std::wstring AddInKey(office::TvntOfficeHostApp kind) { return office::AddInKey(kind, kProgId); }

std::wstring BarFile(office::TvntOfficeHostApp kind) {
  wchar_t folder[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"APPDATA", folder, MAX_PATH);
  return std::wstring(folder, length) + L"\\vnt-officesim\\" + std::wstring(office::Host(kind).name) + L".bars";
}

std::vector<std::wstring> BarNames(const com::Dispatch& application) {
  const com::Dispatch bars = com::Dispatch::FromVariant(application.Get(L"CommandBars"), IID_IDispatch);
  std::vector<std::wstring> names;
  const long count = bars.Get(L"Count").ToLong();
  for (long i = 1; i <= count; ++i) {
    names.push_back(com::Dispatch::FromVariant(bars.Get(L"Item", i), IID_IDispatch).Get(L"Name").ToString());
  }
  return names;
}

com::Dispatch BarNamed(const com::Dispatch& application, const std::wstring& name) {
  const com::Dispatch bars = com::Dispatch::FromVariant(application.Get(L"CommandBars"), IID_IDispatch);
  const long count = bars.Get(L"Count").ToLong();
  for (long i = 1; i <= count; ++i) {
    com::Dispatch bar = com::Dispatch::FromVariant(bars.Get(L"Item", i), IID_IDispatch);
    if (bar.Get(L"Name").ToString() == name) return bar;
  }
  return {};
}

bool HasControlTagged(const com::Dispatch& application, const std::wstring& tag) {
  const com::Dispatch bars = com::Dispatch::FromVariant(application.Get(L"CommandBars"), IID_IDispatch);
  return !bars.Call(L"FindControl", com::Variant::Missing(), com::Variant::Missing(), tag).is_nothing();
}

void RegistrationTest::SetUp() {
  CleanState();
  watcher_ = std::make_unique<platform::DialogWatcher>(IDCANCEL);
}

void RegistrationTest::TearDown() {
  watcher_.reset();
  CleanState();
}

void RegistrationTest::SetModuleSetting(const std::wstring& name, int value) { WriteInteger(kSettingsKey, name, value); }

}  // namespace reg_test
