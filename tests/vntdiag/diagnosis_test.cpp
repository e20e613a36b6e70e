// vntdiag on broken set-ups: each fault users meet when an add-in does not load, made for real
// in this throw-away prefix (the simulated Excel and Outlook installed, vntXLEditTest2
// registered as regsvr32 registers it), and the finding vntdiag names for it.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

#include "gtest/gtest.h"
#include "platform/registry.h"
#include "platform/startup_log.h"
#include "platform/text.h"
#include "tests/officesim/host_process.h"
#include "tests/support/test_support.h"
#include "tools/vntdiag/diagnosis.h"

namespace {

using vntdiag::Verdict;

const std::wstring kProgId = L"vntXLEditTest2.VNT_XLEditTest2";
const std::wstring kExcelKey = L"Software\\Microsoft\\Office\\Excel\\AddIns\\" + kProgId;
const std::wstring kOutlookKey = L"Software\\Microsoft\\Office\\Outlook\\AddIns\\" + kProgId;
constexpr int kOwnBits = sizeof(void*) * 8;
const REGSAM kOwnView = kOwnBits == 64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
const REGSAM kOtherView = kOwnBits == 64 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

std::wstring Dll() { return test::ProgramFolder() + L"vntXLEditTest2.dll"; }

class Installation : public testing::Environment {
 public:
  void SetUp() override {
    for (const wchar_t* exe : {L"EXCEL.EXE", L"OUTLOOK.EXE"}) {
      host_process_test::HostProcess install(exe, L"--install", "");
      ASSERT_EQ(install.Finish(), 0) << "cannot install " << platform::ToUtf8(exe);
    }
  }
};
const testing::Environment* const kInstallation = testing::AddGlobalTestEnvironment(new Installation);

void DeleteTree(HKEY root, const std::wstring& path, REGSAM view = 0) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) return;
  RegDeleteTreeW(key, nullptr);
  RegCloseKey(key);
  RegDeleteKeyExW(root, path.c_str(), view, 0);
}

void Write(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type, const void* data, DWORD size,
           REGSAM view = 0) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}
void WriteDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD value, REGSAM view = 0) {
  Write(root, path, name, REG_DWORD, &value, sizeof value, view);
}
void WriteText(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& value) {
  Write(root, path, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::wstring ReadText(HKEY root, const std::wstring& path) {
  platform::Registry key(root, KEY_READ);
  return key.OpenKeyReadOnly(L"\\" + path) ? key.ReadString(L"") : std::wstring();
}

using RegisterFunction = HRESULT(WINAPI*)();
using InstallFunction = HRESULT(WINAPI*)(BOOL, const wchar_t*);

// The add-in's DLL loaded here, as regsvr32 loads it.
HMODULE AddIn() {
  static HMODULE module = LoadLibraryW(Dll().c_str());
  return module;
}
void RegisterForMachine() {
  auto do_register = reinterpret_cast<RegisterFunction>(reinterpret_cast<void*>(GetProcAddress(AddIn(), "DllRegisterServer")));
  ASSERT_NE(do_register, nullptr);
  ASSERT_SUCCEEDED(do_register());
}
void RegisterForUser() {
  auto install = reinterpret_cast<InstallFunction>(reinterpret_cast<void*>(GetProcAddress(AddIn(), "DllInstall")));
  ASSERT_NE(install, nullptr);
  ASSERT_SUCCEEDED(install(TRUE, L"user"));
}

std::wstring ClassId() { return ReadText(HKEY_CLASSES_ROOT, kProgId + L"\\CLSID"); }

// A PE file with only its headers: the given bitness, no exports.
std::wstring WriteBarePe(const std::wstring& name, int bits) {
  std::vector<char> image(1024, 0);
  IMAGE_DOS_HEADER dos{};
  dos.e_magic = IMAGE_DOS_SIGNATURE;
  dos.e_lfanew = 128;
  std::memcpy(image.data(), &dos, sizeof dos);
  const DWORD signature = IMAGE_NT_SIGNATURE;
  std::memcpy(image.data() + 128, &signature, sizeof signature);
  IMAGE_FILE_HEADER header{};
  header.Machine = bits == 64 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386;
  header.SizeOfOptionalHeader = bits == 64 ? sizeof(IMAGE_OPTIONAL_HEADER64) : sizeof(IMAGE_OPTIONAL_HEADER32);
  std::memcpy(image.data() + 132, &header, sizeof header);
  const WORD magic = bits == 64 ? IMAGE_NT_OPTIONAL_HDR64_MAGIC : IMAGE_NT_OPTIONAL_HDR32_MAGIC;
  std::memcpy(image.data() + 132 + sizeof header, &magic, sizeof magic);
  const std::wstring path = test::ProgramFolder() + name;
  std::ofstream(path.c_str(), std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
  return path;
}

void SetServer(const std::wstring& path) {
  WriteText(HKEY_CLASSES_ROOT, L"CLSID\\" + ClassId() + L"\\InprocServer32", L"", path);
}

void WriteLog(const std::vector<std::wstring>& lines) {
  const std::wstring path = platform::StartupLogPath(kProgId);
  ASSERT_TRUE(platform::BeginLogRun(path, L"a run written by the test"));
  for (const std::wstring& line : lines) ASSERT_TRUE(platform::AppendLogLine(path, line));
}

// Everything the cases write, gone; then the add-in registered as regsvr32 registers it.
void Baseline() {
  DeleteTree(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Excel\\AddIns");
  DeleteTree(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Outlook\\AddIns");
  DeleteTree(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Office\\Excel\\AddIns", KEY_WOW64_64KEY);
  DeleteTree(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Office\\Excel\\AddIns", KEY_WOW64_32KEY);
  DeleteTree(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\11.0\\Excel\\Resiliency");
  DeleteTree(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\16.0\\Excel\\Resiliency");
  DeleteTree(HKEY_CURRENT_USER, L"Software\\Policies\\Microsoft\\Office");
  DeleteTree(HKEY_CURRENT_USER, L"Software\\Classes\\" + kProgId);
  DeleteFileW(platform::StartupLogPath(kProgId).c_str());
  RegisterForMachine();
}

struct Case {
  const char* name;
  std::function<void()> setup;
  Verdict verdict;           // of the finding that names the fault
  const wchar_t* finding;    // a part of its text
  bool loads_in_excel;
};

const Case kCases[] = {
    {"registered as regsvr32 registers it", [] {}, Verdict::ok, L"LoadBehavior 3 (loaded at start-up)", true},
    {"a failed start left LoadBehavior 2",
     [] { WriteDword(HKEY_CURRENT_USER, kExcelKey, L"LoadBehavior", 2); }, Verdict::fault, L"LoadBehavior 2", false},
    {"LoadBehavior 0", [] { WriteDword(HKEY_CURRENT_USER, kExcelKey, L"LoadBehavior", 0); }, Verdict::fault,
     L"LoadBehavior 0 (not loaded at start-up", false},
    {"LoadBehavior written as text", [] { WriteText(HKEY_CURRENT_USER, kExcelKey, L"LoadBehavior", L"3"); },
     Verdict::fault, L"LoadBehavior is not a 32-bit integer", false},
    {"the user's key wins over the machine's",
     [] { WriteDword(HKEY_LOCAL_MACHINE, kExcelKey, L"LoadBehavior", 2, kOwnView); },
     Verdict::note, L"wins over HKEY_LOCAL_MACHINE", true},
    {"the machine's key only, in the other bitness's view",
     [] {
       DeleteTree(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Excel\\AddIns");
       WriteDword(HKEY_LOCAL_MACHINE, kExcelKey, L"LoadBehavior", 3, kOtherView);
     },
     Verdict::fault, L"lies in the other bitness's view", false},
    {"no add-in key for any host",
     [] { DeleteTree(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Excel\\AddIns"); }, Verdict::fault,
     L"no installed host has an add-in key", false},
    {"an unregistration that did not finish",
     [] { WriteText(HKEY_CURRENT_USER, kExcelKey, L"VNTStartMode", L"UNINSTALL"); }, Verdict::fault,
     L"VNTStartMode UNINSTALL", false},
    {"the class removed (or registered for another user)",
     [] {
       const std::wstring clsid = ClassId();
       DeleteTree(HKEY_CLASSES_ROOT, kProgId);
       DeleteTree(HKEY_CLASSES_ROOT, L"CLSID\\" + clsid);
     },
     Verdict::fault, L"is not registered as a class", false},
    {"the class registered for this user only, which Wine does not read",
     [] {
       const std::wstring clsid = ClassId();
       DeleteTree(HKEY_CLASSES_ROOT, kProgId);
       DeleteTree(HKEY_CLASSES_ROOT, L"CLSID\\" + clsid);
       RegisterForUser();
     },
     Verdict::fault, L"which Wine does not read", false},
    {"the DLL moved away", [] { SetServer(test::ProgramFolder() + L"moved-away.dll"); }, Verdict::fault,
     L"the file cannot be opened", false},
    {"a DLL of the other bitness",
     [] { SetServer(WriteBarePe(L"vntdiag-other-bitness.dll", kOwnBits == 64 ? 32 : 64)); }, Verdict::fault,
     kOwnBits == 64 ? L"a 32-bit DLL cannot load into a 64-bit Excel" : L"a 64-bit DLL cannot load into a 32-bit Excel",
     false},
    {"a DLL without the four exports", [] { SetServer(WriteBarePe(L"vntdiag-no-exports.dll", kOwnBits)); },
     Verdict::fault, L"does not export DllGetClassObject, DllCanUnloadNow, DllRegisterServer, DllUnregisterServer",
     false},
    {"the type library unregistered",
     [] {
       const std::wstring lib = ReadText(HKEY_CLASSES_ROOT, L"CLSID\\" + ClassId() + L"\\TypeLib");
       DeleteTree(HKEY_CLASSES_ROOT, L"TypeLib\\" + lib);
     },
     Verdict::fault, L"1.0 is not registered", false},
    {"disabled by the host after a crash",
     [] {
       // An entry as Office keeps it: binary, with the DLL's path in UTF-16 among other data.
       std::wstring text = std::wstring(L"\x0001\x0000\x0042\x0000", 4) + Dll() + std::wstring(1, L'\0') + L"VNT_XLEditTest2";
       Write(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\11.0\\Excel\\Resiliency\\DisabledItems", L"3f2a1c",
             REG_BINARY, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)));
     },
     Verdict::fault, L"Excel 11 has disabled it", false},
    {"disabled, in an entry named after its ProgID",
     [] {
       WriteDword(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\16.0\\Excel\\Resiliency\\DisabledItems", kProgId, 1);
     },
     Verdict::fault, L"Excel 16 has disabled it", false},
    {"another add-in disabled, not this one",
     [] {
       const std::wstring text = L"c:\\other\\addin.dll";
       Write(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\11.0\\Excel\\Resiliency\\DisabledItems", L"77aa",
             REG_BINARY, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)));
     },
     Verdict::ok, L"not in the host's disabled items", true},
    {"always enabled by the user",
     [] {
       WriteDword(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\16.0\\Excel\\Resiliency\\DoNotDisableAddinList",
                  kProgId, 1);
     },
     Verdict::note, L"Always enable this add-in", true},
    {"always disabled by group policy",
     [] {
       WriteText(HKEY_CURRENT_USER, L"Software\\Policies\\Microsoft\\Office\\16.0\\Excel\\Resiliency\\AddinList",
                 kProgId, L"0");
     },
     Verdict::fault, L"group policy (List of managed add-ins) always disables it", false},
    {"the last start failed, as its log says",
     [] { WriteLog({L"+0.4 ms connection: 0.3 ms, 1 host calls, failed: Unspecified error (0x80004005)"}); },
     Verdict::fault, L"the last run failed", true},
    {"registered for Outlook and slower than Outlook allows",
     [] {
       WriteDword(HKEY_CURRENT_USER, kOutlookKey, L"LoadBehavior", 3);
       WriteText(HKEY_CURRENT_USER, kOutlookKey, L"VNTStartMode", L"NORMAL");
       WriteLog({L"+1500.0 ms start-up complete: 1499.0 ms, 10 host calls",
                 L"+1500.1 ms start-up total: 1500.0 ms in the add-in, 12 host calls"});
     },
     Verdict::fault, L"start-up took 1500.0 ms", true},
    {"fast enough for Outlook",
     [] { WriteLog({L"+2.0 ms start-up total: 2.0 ms in the add-in, 12 host calls"}); }, Verdict::ok,
     L"start-up took 2.0 ms", true},
};

bool HasFinding(const vntdiag::Report& report, Verdict verdict, const std::wstring& text) {
  return std::any_of(report.findings.begin(), report.findings.end(), [&](const vntdiag::Finding& f) {
    return f.verdict == verdict && f.what.find(text) != std::wstring::npos;
  });
}

std::string Printed(const vntdiag::Report& report) {
  std::FILE* file = std::tmpfile();
  vntdiag::Print(report, file);
  std::rewind(file);
  std::string wide_bytes;
  for (int c; (c = std::fgetc(file)) != EOF;) wide_bytes.push_back(static_cast<char>(c));
  std::fclose(file);
  return wide_bytes;
}

TEST(Vntdiag, NamesTheFaultOfEachBrokenSetUp) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Baseline());
    ASSERT_NO_FATAL_FAILURE(c.setup());
    const vntdiag::Report report = vntdiag::Diagnose(kProgId);
    EXPECT_TRUE(HasFinding(report, c.verdict, c.finding)) << "no such finding: " << platform::ToUtf8(c.finding) << "\n"
                                                          << Printed(report);
    const bool loads = std::find(report.loads_in.begin(), report.loads_in.end(), L"Excel") != report.loads_in.end();
    EXPECT_EQ(loads, c.loads_in_excel);
    EXPECT_EQ(report.Faulty(), c.verdict == Verdict::fault);
  }
  Baseline();
}

TEST(Vntdiag, ReadsTheClassesOfADllFromItsTypeLibrary) {
  ASSERT_NO_FATAL_FAILURE(Baseline());
  const vntdiag::Report report = vntdiag::Diagnose(Dll());
  EXPECT_EQ(report.prog_ids, std::vector<std::wstring>{kProgId});
  EXPECT_EQ(report.loads_in, std::vector<std::wstring>{L"Excel"});
  EXPECT_FALSE(report.Faulty());
}

// Both plug-ins started in the simulated Excel with logging on: each framework writes its run,
// and vntdiag shows it.
TEST(Vntdiag, ShowsTheLogAStartOfEachPlugInWrote) {
  ASSERT_NO_FATAL_FAILURE(Baseline());
  const std::wstring code_driven = L"vntXLEditTest1.VNT_XLEditTest1";
  HMODULE module = LoadLibraryW((test::ProgramFolder() + L"vntXLEditTest1.dll").c_str());
  ASSERT_NE(module, nullptr);
  auto do_register = reinterpret_cast<RegisterFunction>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
  ASSERT_SUCCEEDED(do_register());
  DeleteFileW(platform::StartupLogPath(code_driven).c_str());
  for (const std::wstring& prog_id : {kProgId, code_driven}) {
    WriteDword(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Excel\\AddIns\\" + prog_id, L"VNTLog", 1);
  }
  {
    host_process_test::HostProcess excel(L"EXCEL.EXE", L"-", "start\nquit\n");
    ASSERT_EQ(excel.Finish(), 0);
  }
  for (const std::wstring& prog_id : {kProgId, code_driven}) {
    SCOPED_TRACE(platform::ToUtf8(prog_id));
    const vntdiag::Report report = vntdiag::Diagnose(prog_id);
    EXPECT_TRUE(HasFinding(report, Verdict::note, L"connection: ")) << Printed(report);
    EXPECT_TRUE(HasFinding(report, Verdict::note, prog_id.find(L"Test2") != std::wstring::npos ? L"bar TEST VNT 2: " : L"bar TEST VNT 1: "));
    EXPECT_TRUE(HasFinding(report, Verdict::note, L"unload: "));
    EXPECT_TRUE(HasFinding(report, Verdict::ok, L"start-up took "));
    EXPECT_FALSE(report.Faulty()) << Printed(report);
  }
  DeleteFileW(platform::StartupLogPath(code_driven).c_str());
  Baseline();
}

// The program itself: its verdict is its exit code.
TEST(Vntdiag, ExitsWithOneWhenSomethingStandsInTheWay) {
  ASSERT_NO_FATAL_FAILURE(Baseline());
  {
    host_process_test::HostProcess run(L"vntdiag.exe", kProgId, "");
    EXPECT_EQ(run.Finish(), 0);
  }
  WriteDword(HKEY_CURRENT_USER, kExcelKey, L"LoadBehavior", 2);
  {
    host_process_test::HostProcess run(L"vntdiag.exe", kProgId, "");
    EXPECT_EQ(run.Finish(), 1);
  }
  host_process_test::HostProcess usage(L"vntdiag.exe", L"", "");
  EXPECT_EQ(usage.Finish(), 2);
  Baseline();
}

}  // namespace
