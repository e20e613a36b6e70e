// Add-in loading as Office does it, with the test add-ins registered for real in this
// prefix: the orders and modes of the IDTExtensibility2 calls, failures, leaks and dialogs.
#include <string>
#include <vector>

#include "com/dispatch.h"
#include "com/error.h"
#include "gtest/gtest.h"
#include "officesim/hosts/driver.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/registry_redirect.h"
#include "tests/support/test_support.h"

namespace {

using officesim::Driver;

const std::wstring kTidy = L"vntTestAddIns.TidyAddIn";
const std::wstring kFailing = L"vntTestAddIns.FailingAddIn";
const std::wstring kLeaky = L"vntTestAddIns.LeakyAddIn";
const std::wstring kDialog = L"vntTestAddIns.DialogAddIn";
const std::wstring kExcelKeys = L"\\Software\\Microsoft\\Office\\Excel\\AddIns\\";

// The test add-ins' library, next to this program, registered once for the whole run.
class AddInLibrary : public testing::Environment {
 public:
  void SetUp() override {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dll(path, length);
    dll = dll.substr(0, dll.find_last_of(L'\\') + 1) + L"vntTestAddIns.dll";
    module_ = LoadLibraryW(dll.c_str());
    ASSERT_NE(module_, nullptr) << "cannot load the test add-ins";
    auto do_register = reinterpret_cast<HRESULT(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllRegisterServer")));
    ASSERT_NE(do_register, nullptr);
    ASSERT_SUCCEEDED(do_register());
  }
  // What the leaky add-in kept, given back once a test has seen the leak.
  static void ReleaseKept() {
    auto release = reinterpret_cast<void(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(module_, "vntTestReleaseKept")));
    if (release != nullptr) release();
  }

 private:
  static inline HMODULE module_ = nullptr;
};

const testing::Environment* const kLibrary = testing::AddGlobalTestEnvironment(new AddInLibrary);

class AddInLoadingTest : public testing::Test {
 protected:
  void SetUp() override {
    officesim::Trace::Get().ClearFaults();
    foreign_before_ = officesim::Trace::Get().ForeignReferences();
  }
  void TearDown() override { officesim::Trace::Get().ClearFaults(); }

  void Register(const std::wstring& prog_id, int load_behavior) {
    platform::Registry key;
    ASSERT_TRUE(key.OpenKey(kExcelKeys + prog_id, true));
    key.WriteString(L"FriendlyName", prog_id);
    key.WriteString(L"Description", L"Test add-in " + prog_id);
    key.WriteInteger(L"LoadBehavior", load_behavior);
  }
  int LoadBehavior(const std::wstring& prog_id) {
    platform::Registry key;
    if (!key.OpenKeyReadOnly(kExcelKeys + prog_id)) return -1;
    return key.ReadInteger(L"LoadBehavior");
  }
  // The log since the last call, one line per call.
  std::vector<std::wstring> NewCalls(const Driver& driver) {
    const std::vector<std::wstring> all = driver.ExtensibilityTranscript();
    std::vector<std::wstring> fresh(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }

  test::RedirectedRegistry registry_{test::RedirectedRegistry::kCurrentUser};
  ULONG foreign_before_ = 0;
  size_t seen_ = 0;
};

TEST_F(AddInLoadingTest, StartupAndShutdownCallEveryLoadedAddInInOrder) {
  Register(kTidy, 3);
  Register(kLeaky, 2);  // listed, not loaded
  Driver driver(office::ohaExcel);
  driver.Start();
  EXPECT_EQ(NewCalls(driver), (std::vector<std::wstring>{L"Create() " + kTidy, L"OnConnection(1) " + kTidy,
                                                         L"OnStartupComplete() " + kTidy}));
  const auto add_ins = driver.host().AddIns();
  ASSERT_EQ(add_ins.size(), 2u);
  EXPECT_TRUE(add_ins[1].connected);
  EXPECT_FALSE(add_ins[0].connected) << "LoadBehavior 2 is listed but not loaded";

  // What the add-in set in OnConnection is its COMAddIn's Object.
  com::Dispatch object(driver.host().AddInObject(kTidy));
  ASSERT_FALSE(object.empty());
  EXPECT_EQ(object.Get(L"HostName").ToString(), L"Microsoft Excel");
  object = com::Dispatch();

  driver.Quit();
  EXPECT_EQ(NewCalls(driver), (std::vector<std::wstring>{L"OnBeginShutdown() " + kTidy,
                                                         L"OnDisconnection(0) " + kTidy}));
  EXPECT_EQ(officesim::Trace::Get().ForeignReferences(), foreign_before_) << "the tidy add-in kept nothing";
}

// LoadBehavior as Office reads it at start-up ("Registry entries for VSTO Add-ins",
// docs.microsoft.com/visualstudio/vsto/registry-entries-for-vsto-add-ins): bit 1 connected,
// 2 load at start-up, 8 on demand, 16 once at the next start and on demand afterwards; a
// failed load clears the connected bit.
TEST_F(AddInLoadingTest, EachLoadBehaviorLoadsAtStartupAsOfficeTreatsIt) {
  struct Case {
    const std::wstring* prog_id;
    int load_behavior;
    bool loaded;
    int after;  // LoadBehavior once start-up is over
  };
  const Case cases[] = {
      {&kTidy, 0, false, 0},    {&kTidy, 1, false, 1},    {&kTidy, 2, false, 2},  {&kTidy, 3, true, 3},
      {&kTidy, 8, false, 8},    {&kTidy, 9, false, 9},    {&kTidy, 16, true, 9},  {&kFailing, 3, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << platform::ToUtf8(*c.prog_id) << " LoadBehavior " << c.load_behavior);
    Register(*c.prog_id, c.load_behavior);
    {
      Driver driver(office::ohaExcel);
      driver.Start();
      const auto add_ins = driver.host().AddIns();
      ASSERT_EQ(add_ins.size(), 1u);
      EXPECT_EQ(add_ins[0].connected, c.loaded);
      EXPECT_EQ(LoadBehavior(*c.prog_id), c.after);
    }
    platform::Registry().DeleteKey(kExcelKeys + *c.prog_id);
  }

  // Loaded by the user from an on-demand state and failing: 9 becomes 8.
  Register(kFailing, 9);
  Driver driver(office::ohaExcel);
  driver.Start();
  driver.host().LoadAddIn(kFailing);
  EXPECT_EQ(LoadBehavior(kFailing), 8);
}

// A load on demand, by the user (the COM add-ins dialog) or by the object model
// (COMAddIn.Connect = True), and the user's unload, as the LoadBehavior table of "Registry
// entries for VSTO Add-ins" says: 8 loads and becomes 9, 2 becomes 3, 1 becomes 0, 0 and 9
// stay; unloading clears the connected bit.
TEST_F(AddInLoadingTest, ALoadOnDemandAndAnUnloadLeaveTheLoadBehaviorOfficeWrites) {
  struct Case {
    int initial;
    int after_load;
    int after_unload;
  };
  const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 3, 2}, {8, 9, 8}, {9, 9, 8}};
  for (const bool by_object_model : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "LoadBehavior " << c.initial << (by_object_model ? ", Connect" : ", dialog"));
      Register(kTidy, c.initial);
      Driver driver(office::ohaExcel);
      driver.Start();
      ASSERT_FALSE(driver.host().AddIns()[0].connected) << "not loaded at start";
      if (by_object_model) {
        com::Dispatch add_ins(com::Dispatch(driver.host().Application()).Get(L"COMAddIns").ToDispatch());
        com::Dispatch(add_ins.Call(L"Item", kTidy).ToDispatch()).Put(L"Connect", true);
      } else {
        driver.host().LoadAddIn(kTidy);
      }
      EXPECT_TRUE(driver.host().AddIns()[0].connected) << "loaded on demand";
      EXPECT_EQ(LoadBehavior(kTidy), c.after_load);
      driver.host().UnloadAddIn(kTidy);
      EXPECT_EQ(LoadBehavior(kTidy), c.after_unload);
      driver.Quit();
      platform::Registry().DeleteKey(kExcelKeys + kTidy);
    }
  }
}

// Office reads the add-in keys of the machine as well as the user's; the user's key wins for
// the same ProgID (same page: "Register VSTO Add-ins for the current user vs. all users").
TEST_F(AddInLoadingTest, MachineKeysLoadTooAndTheUsersKeyWins) {
  const std::wstring machine_key = kExcelKeys + kTidy;
  platform::Registry machine(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.OpenKey(machine_key, true));
  machine.WriteInteger(L"LoadBehavior", 3);
  struct Cleanup {
    std::wstring key;
    ~Cleanup() { platform::Registry(HKEY_LOCAL_MACHINE).DeleteKey(key); }
  } cleanup{machine_key};
  {
    Driver driver(office::ohaExcel);
    driver.Start();
    ASSERT_EQ(driver.host().AddIns().size(), 1u);
    EXPECT_TRUE(driver.host().AddIns()[0].connected) << "loaded from the machine's key";
  }
  Register(kTidy, 2);
  Driver driver(office::ohaExcel);
  driver.Start();
  ASSERT_EQ(driver.host().AddIns().size(), 1u) << "one entry for the ProgID";
  EXPECT_FALSE(driver.host().AddIns()[0].connected) << "the user's LoadBehavior 2 wins";
}

TEST_F(AddInLoadingTest, TheUserLoadsUnloadsAndRemovesAnAddIn) {
  Register(kTidy, 2);
  Driver driver(office::ohaExcel);
  driver.Start();
  EXPECT_TRUE(NewCalls(driver).empty());

  driver.host().LoadAddIn(kTidy);
  EXPECT_EQ(NewCalls(driver), (std::vector<std::wstring>{L"Create() " + kTidy, L"OnConnection(0) " + kTidy}))
      << "no OnStartupComplete after start-up";
  EXPECT_EQ(LoadBehavior(kTidy), 3);

  driver.host().UnloadAddIn(kTidy);
  EXPECT_EQ(NewCalls(driver), (std::vector<std::wstring>{L"OnDisconnection(1) " + kTidy})) << "no OnBeginShutdown";
  EXPECT_EQ(LoadBehavior(kTidy), 2);

  // The object model's way: COMAddIns(ProgID).Connect = True.
  com::Dispatch add_ins(com::Dispatch(driver.host().Application()).Get(L"COMAddIns").ToDispatch());
  com::Dispatch record(add_ins.Call(L"Item", kTidy).ToDispatch());
  record.Put(L"Connect", true);
  EXPECT_TRUE(record.Get(L"Connect").ToBool());
  EXPECT_EQ(NewCalls(driver), (std::vector<std::wstring>{L"Create() " + kTidy, L"OnConnection(0) " + kTidy}));

  driver.host().RemoveAddIn(kTidy);
  EXPECT_EQ(NewCalls(driver), (std::vector<std::wstring>{L"OnDisconnection(1) " + kTidy}));
  EXPECT_EQ(add_ins.Get(L"Count").ToLong(), 0);
  EXPECT_EQ(LoadBehavior(kTidy), -1) << "the add-in's key is gone";
  EXPECT_THROW(record.Get(L"Connect"), com::Error) << "the removed record is disconnected";
  EXPECT_THROW(driver.host().LoadAddIn(kTidy), com::Error);

  driver.Quit();
  EXPECT_TRUE(NewCalls(driver).empty()) << "a removed add-in hears nothing of the shutdown";
}

TEST_F(AddInLoadingTest, AFailedStartupConnectionIsLoggedAndTurnsLoadBehaviorTo2) {
  Register(kFailing, 3);
  Register(kTidy, 3);
  Driver driver(office::ohaExcel);
  driver.Start();
  const std::vector<std::wstring> expected = {
      L"Create() " + kFailing,
      L"OnConnection(1) " + kFailing + L" -> failed 0x80040201 The failing add-in refuses to connect.",
      L"Create() " + kTidy,
      L"OnConnection(1) " + kTidy,
      L"OnStartupComplete() " + kTidy,
  };
  EXPECT_EQ(NewCalls(driver), expected);
  EXPECT_EQ(LoadBehavior(kFailing), 2);
  EXPECT_EQ(LoadBehavior(kTidy), 3);
  driver.Quit();
  EXPECT_EQ(NewCalls(driver), (std::vector<std::wstring>{L"OnBeginShutdown() " + kTidy,
                                                         L"OnDisconnection(0) " + kTidy}))
      << "the failed add-in was released without further calls";
}

TEST_F(AddInLoadingTest, AnInjectedHostFailureReachesTheAddInWithItsDescription) {
  Register(kTidy, 3);
  officesim::Trace::Get().AddFault({L"Name", L"Application", 1, true, static_cast<HRESULT>(0x800A01A8),
                                    L"The application is busy."});
  Driver driver(office::ohaExcel);
  driver.Start();
  const auto& log = driver.host().ExtensibilityLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].method, L"OnConnection");
  EXPECT_HR(static_cast<HRESULT>(0x800A01A8), log[1].result);
  EXPECT_EQ(log[1].description, L"The application is busy.");
  EXPECT_EQ(LoadBehavior(kTidy), 2);
}

TEST_F(AddInLoadingTest, AHostObjectKeptAfterDisconnectionShowsInTheReferenceCount) {
  Register(kLeaky, 3);
  {
    Driver driver(office::ohaExcel);
    driver.Start();
    driver.Quit();
  }
  EXPECT_EQ(officesim::Trace::Get().ForeignReferences(), foreign_before_ + 1);
  bool found = false;
  for (const officesim::LiveObject& object : officesim::Trace::Get().LiveObjects()) {
    if (object.kind == L"Application" && object.refs > object.host_refs) found = true;
  }
  EXPECT_TRUE(found) << "the kept application is listed with the add-in's reference";
  AddInLibrary::ReleaseKept();
  EXPECT_EQ(officesim::Trace::Get().ForeignReferences(), foreign_before_);
}

TEST_F(AddInLoadingTest, ADialogShownByAnAddInIsRecordedAndAnswered) {
  Register(kDialog, 3);
  officesim::DriverOptions options;
  options.dialog_answer = IDCANCEL;
  Driver driver(office::ohaExcel, options);
  driver.Start();
  const auto dialogs = driver.Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, L"Dialog add-in");
  EXPECT_EQ(dialogs[0].text, L"The dialog add-in has started.");
  EXPECT_EQ(dialogs[0].ButtonTexts(), (std::vector<std::wstring>{L"OK", L"Cancel"}));
  EXPECT_EQ(dialogs[0].icon, platform::DialogIcon::Information);
  EXPECT_EQ(dialogs[0].answer, IDCANCEL);
  EXPECT_EQ(com::Dispatch(driver.host().AddInObject(kDialog)).Get(L"LastAnswer").ToLong(), IDCANCEL)
      << "the add-in saw the answer";
}

}  // namespace
