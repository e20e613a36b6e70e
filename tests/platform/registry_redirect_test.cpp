#include "tests/support/registry_redirect.h"

#include <windows.h>
#include <objbase.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "platform/registry.h"
#include "tests/platform/case_name.h"

namespace {

using platform::UniqueHkey;

bool SubkeyExists(HKEY base, const std::wstring& path) {
  UniqueHkey key;
  return RegOpenKeyExW(base, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

// A handle opened before any redirection keeps leading to the real key.
UniqueHkey OpenReal(HKEY root, const wchar_t* path) {
  UniqueHkey key;
  EXPECT_EQ(RegOpenKeyExW(root, path, 0, KEY_READ, key.put()), ERROR_SUCCESS);
  return key;
}

std::wstring Unique(const wchar_t* prefix) {
  return prefix + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
}

TEST(RegistryRedirect, WritesReachOnlyTheTestKeysAndAllVanishAfterwards) {
  const UniqueHkey real_software = OpenReal(HKEY_CURRENT_USER, L"Software");
  const UniqueHkey real_clsid = OpenReal(HKEY_CLASSES_ROOT, L"CLSID");
  const std::wstring probe = Unique(L"vnt-probe-");
  std::wstring base;
  {
    test::RedirectedRegistry redirect;
    base = redirect.BasePath();
    platform::Registry user;
    ASSERT_TRUE(user.OpenKey(L"\\Software\\" + probe, true));
    user.WriteString(L"Value", L"written");
    platform::Registry classes(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(classes.OpenKey(L"\\CLSID\\" + probe, true));

    EXPECT_FALSE(SubkeyExists(real_software.get(), probe));
    EXPECT_FALSE(SubkeyExists(real_clsid.get(), probe));
    EXPECT_TRUE(SubkeyExists(redirect.TargetKey(HKEY_CURRENT_USER), L"Software\\" + probe));
    EXPECT_TRUE(SubkeyExists(redirect.TargetKey(HKEY_CLASSES_ROOT), L"CLSID\\" + probe));
    EXPECT_TRUE(SubkeyExists(real_software.get(), base.substr(wcslen(L"Software\\")) + L"\\HKCU\\Software\\" + probe));
  }
  EXPECT_FALSE(SubkeyExists(real_software.get(), base.substr(wcslen(L"Software\\"))));
  EXPECT_FALSE(SubkeyExists(HKEY_CURRENT_USER, base));
  EXPECT_FALSE(SubkeyExists(HKEY_CURRENT_USER, L"Software\\" + probe));
  EXPECT_FALSE(SubkeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + probe));
}

struct RootsCase {
  const char* what;
  unsigned roots;
  bool real_user_visible;
  bool real_classes_visible;
};

void PrintTo(const RootsCase& c, std::ostream* out) { *out << c.what; }

class RegistryRedirectRoots : public testing::TestWithParam<RootsCase> {};

// Keys every Wine prefix (and Windows) has: visible exactly when their root is not redirected.
TEST_P(RegistryRedirectRoots, RedirectsTheChosenRootsOnly) {
  const RootsCase& c = GetParam();
  ASSERT_TRUE(SubkeyExists(HKEY_CURRENT_USER, L"Software"));
  ASSERT_TRUE(SubkeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
  {
    test::RedirectedRegistry redirect(c.roots);
    EXPECT_EQ(SubkeyExists(HKEY_CURRENT_USER, L"Software"), c.real_user_visible);
    EXPECT_EQ(SubkeyExists(HKEY_CLASSES_ROOT, L"CLSID"), c.real_classes_visible);
    EXPECT_EQ(redirect.TargetKey(HKEY_CURRENT_USER) != nullptr, !c.real_user_visible);
    EXPECT_EQ(redirect.TargetKey(HKEY_CLASSES_ROOT) != nullptr, !c.real_classes_visible);
  }
  EXPECT_TRUE(SubkeyExists(HKEY_CURRENT_USER, L"Software"));
  EXPECT_TRUE(SubkeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
}

INSTANTIATE_TEST_SUITE_P(Roots, RegistryRedirectRoots,
                         testing::Values(RootsCase{"both", test::RedirectedRegistry::kBoth, false, false},
                                         RootsCase{"current user", test::RedirectedRegistry::kCurrentUser, false, true},
                                         RootsCase{"classes root", test::RedirectedRegistry::kClassesRoot, true,
                                                   false}),
                         [](const testing::TestParamInfo<RootsCase>& info) { return test::CaseName(info.param.what); });

TEST(RegistryRedirect, AppliesToEveryThreadOfTheProcess) {
  test::RedirectedRegistry redirect;
  bool seen_real_key = true;
  std::thread other([&] { seen_real_key = SubkeyExists(HKEY_CURRENT_USER, L"Software"); });
  other.join();
  EXPECT_FALSE(seen_real_key);
}

TEST(RegistryRedirect, RefusesToNest) {
  {
    test::RedirectedRegistry outer;
    EXPECT_THROW(test::RedirectedRegistry inner, std::logic_error);
    // The refused one undid nothing of the outer one.
    EXPECT_FALSE(SubkeyExists(HKEY_CURRENT_USER, L"Software"));
  }
  test::RedirectedRegistry again;
  EXPECT_FALSE(SubkeyExists(HKEY_CURRENT_USER, L"Software"));
}

TEST(RegistryRedirect, SweepsKeysThatDeadTestProgramsLeft) {
  // Named after this process, which holds no redirection now: left by an earlier program
  // with the same id.
  const std::wstring stale = L"Software\\vnt-tests\\" + std::to_wstring(GetCurrentProcessId()) + L"-stale";
  platform::Registry real;
  ASSERT_TRUE(real.OpenKey(L"\\" + stale + L"\\HKCU\\Software", true));
  real.CloseKey();
  { test::RedirectedRegistry redirect; }
  EXPECT_FALSE(SubkeyExists(HKEY_CURRENT_USER, stale));
}

// Known limit under Wine: COM's class lookups read the real classes root, so a class registered under
// a redirected HKCR cannot be activated. Registration tests check the keys, not activation.
TEST(RegistryRedirect, ComClassLookupsIgnoreARedirectedClassesRoot) {
  test::RedirectedRegistry redirect;
  const std::wstring prog_id = Unique(L"Vnt.Probe");
  platform::Registry classes(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(classes.OpenKey(L"\\" + prog_id + L"\\CLSID", true));
  classes.WriteString(L"", L"{6A1F0C55-3E0B-4C1E-9D5B-2B8E8E6D7A10}");
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(prog_id.c_str(), &clsid), CO_E_CLASSSTRING);
}

}  // namespace
