#include "platform/registry.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/text.h"
#include "platform/win32_error.h"
#include "tests/platform/case_name.h"
#include "tests/support/registry_redirect.h"

namespace {

using platform::Registry;
using platform::Win32Error;
using test::CaseName;

// Every registry test runs on a redirected HKCU and HKCR.
class RegistryTest : public testing::Test {
 protected:
  void SetRaw(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetValueExW(registry_.CurrentKey(), name, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
  }

  test::RedirectedRegistry redirect_;
  Registry registry_;
};

// Runs body, which must throw Win32Error with code, and answers its message.
template <class Body>
std::wstring ErrorOf(Body body, unsigned long code) {
  try {
    body();
  } catch (const Win32Error& error) {
    EXPECT_EQ(error.code(), code) << error.what();
    return error.message();
  }
  ADD_FAILURE() << "no Win32Error thrown";
  return L"";
}

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

struct OpenCase {
  const char* what;
  const wchar_t* current;  // opened (created) first; null: no current key
  std::wstring path;
  bool create;
  bool opens;
  const wchar_t* current_after;  // the current path afterwards
};

void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.what; }

class RegistryOpenTest : public RegistryTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(RegistryOpenTest, ResolvesPathsAndKeepsTheCurrentKeyOnFailure) {
  const OpenCase& c = GetParam();
  ASSERT_TRUE(registry_.OpenKey(L"\\Software\\Vnt\\Existing\\Deeper", true));
  registry_.CloseKey();
  if (c.current != nullptr) {
    ASSERT_TRUE(registry_.OpenKey(c.current, true));
  }

  EXPECT_EQ(registry_.OpenKey(c.path, c.create), c.opens);
  EXPECT_EQ(registry_.CurrentPath(), c.current_after);
  if (c.opens) {
    EXPECT_EQ(registry_.last_error(), 0u);
    Registry check;
    EXPECT_TRUE(check.KeyExists(std::wstring(L"\\") + c.current_after));
  } else {
    EXPECT_NE(registry_.last_error(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RegistryOpenTest,
    testing::Values(
        OpenCase{"absolute", nullptr, L"\\Software\\Vnt\\Existing", false, true, L"Software\\Vnt\\Existing"},
        OpenCase{"relative to the root when no key is open", nullptr, L"Software\\Vnt", false, true, L"Software\\Vnt"},
        OpenCase{"relative to the current key", L"\\Software\\Vnt", L"Existing\\Deeper", false, true,
                 L"Software\\Vnt\\Existing\\Deeper"},
        OpenCase{"absolute while a key is open", L"\\Software\\Vnt\\Existing", L"\\Software\\Vnt", false, true,
                 L"Software\\Vnt"},
        OpenCase{"trailing backslashes", nullptr, L"\\Software\\Vnt\\Existing\\\\", false, true,
                 L"Software\\Vnt\\Existing"},
        OpenCase{"created with its missing parents", L"\\Software\\Vnt", L"New\\Sub", true, true,
                 L"Software\\Vnt\\New\\Sub"},
        OpenCase{"missing, not created", L"\\Software\\Vnt", L"Missing", false, false, L"Software\\Vnt"},
        OpenCase{"relative path does not fall back to the root", L"\\Software\\Vnt\\Existing", L"Software\\Vnt", false,
                 false, L"Software\\Vnt\\Existing"},
        OpenCase{"empty path", L"\\Software\\Vnt", L"", true, false, L"Software\\Vnt"},
        OpenCase{"the root alone", nullptr, L"\\", true, false, L""},
        OpenCase{"path with a NUL", nullptr, std::wstring(L"Software\0Vnt", 12), true, false, L""}),
    [](const testing::TestParamInfo<OpenCase>& info) { return CaseName(info.param.what); });

TEST_F(RegistryTest, MissingKeyGivesTheSystemReason) {
  EXPECT_FALSE(registry_.OpenKey(L"\\Software\\Vnt\\Nowhere", false));
  EXPECT_EQ(registry_.last_error(), static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(registry_.HasCurrentKey());
}

TEST_F(RegistryTest, ReadOnlyKeyReadsButRefusesWrites) {
  ASSERT_TRUE(registry_.OpenKey(L"\\Software\\Vnt", true));
  registry_.WriteString(L"Mode", L"NORMAL");
  registry_.CloseKey();

  ASSERT_TRUE(registry_.OpenKeyReadOnly(L"\\Software\\Vnt"));
  EXPECT_EQ(registry_.ReadString(L"Mode"), L"NORMAL");
  const std::wstring message = ErrorOf([&] { registry_.WriteString(L"Mode", L"UNINSTALL"); }, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(Contains(message, L"\"Mode\"")) << platform::ToUtf8(message);
  EXPECT_TRUE(Contains(message, L"HKEY_CURRENT_USER\\Software\\Vnt")) << platform::ToUtf8(message);
  ErrorOf([&] { registry_.WriteInteger(L"Count", 1); }, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(registry_.DeleteValue(L"Mode"));
  EXPECT_EQ(registry_.ReadString(L"Mode"), L"NORMAL");
}

TEST_F(RegistryTest, ReadAccessMaskAppliesToLaterKeys) {
  ASSERT_TRUE(registry_.OpenKey(L"\\Software\\Vnt", true));
  Registry reader(HKEY_CURRENT_USER, KEY_READ);
  ASSERT_TRUE(reader.OpenKey(L"\\Software\\Vnt", false));
  ErrorOf([&] { reader.WriteString(L"X", L"y"); }, ERROR_ACCESS_DENIED);
  reader.SetAccess(KEY_ALL_ACCESS);
  ASSERT_TRUE(reader.OpenKey(L"\\Software\\Vnt", false));
  reader.WriteString(L"X", L"y");
  EXPECT_EQ(registry_.ReadString(L"X"), L"y");
}

std::wstring LongText() {
  std::wstring text;
  for (int i = 0; i < 20000; ++i) text += static_cast<wchar_t>(L'a' + i % 26);
  return text;
}

struct StringCase {
  const char* what;
  std::wstring name;
  std::wstring value;
};

void PrintTo(const StringCase& c, std::ostream* out) { *out << c.what; }

class RegistryStringTest : public RegistryTest, public testing::WithParamInterface<StringCase> {};

TEST_P(RegistryStringTest, RoundTrips) {
  const StringCase& c = GetParam();
  ASSERT_TRUE(registry_.OpenKey(L"\\Software\\Vnt", true));
  registry_.WriteString(c.name, c.value);
  EXPECT_TRUE(registry_.ValueExists(c.name));
  EXPECT_EQ(registry_.ReadString(c.name), c.value);
  EXPECT_EQ(registry_.TryReadString(c.name), c.value);

  // Through a second accessor: the value is really stored, not cached.
  Registry other;
  ASSERT_TRUE(other.OpenKeyReadOnly(L"\\Software\\Vnt"));
  EXPECT_EQ(other.ReadString(c.name), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Values, RegistryStringTest,
    testing::Values(StringCase{"plain", L"VNTStartMode", L"FIRSTSTART"}, StringCase{"empty", L"Description", L""},
                    StringCase{"default value", L"", L"the default"}, StringCase{"long", L"Long", LongText()},
                    StringCase{"outside the code page", L"\x4E2D\x6587", L"\x00E9t\x00E9 \x4E2D \xD83D\xDE00 \x0416"},
                    StringCase{"backslashes and spaces", L"A name\\with", L"C:\\Program Files\\x"}),
    [](const testing::TestParamInfo<StringCase>& info) { return CaseName(info.param.what); });

struct RawStringCase {
  const char* what;
  DWORD type;
  std::vector<BYTE> data;
  std::wstring expected;
};

std::vector<BYTE> Bytes(std::wstring_view text, size_t extra_bytes = 0) {
  std::vector<BYTE> bytes(text.size() * sizeof(wchar_t) + extra_bytes, 0x41);
  std::memcpy(bytes.data(), text.data(), text.size() * sizeof(wchar_t));
  return bytes;
}

void PrintTo(const RawStringCase& c, std::ostream* out) { *out << c.what; }

class RegistryRawStringTest : public RegistryTest, public testing::WithParamInterface<RawStringCase> {};

TEST_P(RegistryRawStringTest, MalformedStoredStringsReadSafely) {
  const RawStringCase& c = GetParam();
  ASSERT_TRUE(registry_.OpenKey(L"\\Software\\Vnt", true));
  SetRaw(L"Raw", c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
  EXPECT_EQ(registry_.ReadString(L"Raw"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Data, RegistryRawStringTest,
                         testing::Values(RawStringCase{"no terminating NUL", REG_SZ, Bytes(L"abc"), L"abc"},
                                         RawStringCase{"odd byte count", REG_SZ, Bytes(L"abc", 1), L"abc"},
                                         RawStringCase{"embedded NUL", REG_SZ, Bytes(std::wstring(L"ab\0cd\0", 6)),
                                                       L"ab"},
                                         RawStringCase{"one byte", REG_SZ, std::vector<BYTE>{0x41}, L""},
                                         RawStringCase{"no bytes", REG_SZ, std::vector<BYTE>{}, L""},
                                         RawStringCase{"expandable, not expanded", REG_EXPAND_SZ,
                                                       Bytes(std::wstring(L"%TEMP%\\x\0", 9)), L"%TEMP%\\x"}),
                         [](const testing::TestParamInfo<RawStringCase>& info) { return CaseName(info.param.what); });

class RegistryIntegerTest : public RegistryTest, public testing::WithParamInterface<int> {};

TEST_P(RegistryIntegerTest, RoundTrips) {
  ASSERT_TRUE(registry_.OpenKey(L"\\Software\\Vnt", true));
  registry_.WriteInteger(L"LoadBehavior", GetParam());
  EXPECT_EQ(registry_.ReadInteger(L"LoadBehavior"), GetParam());
  EXPECT_EQ(registry_.TryReadInteger(L"LoadBehavior"), GetParam());
  DWORD stored = 0;
  DWORD size = sizeof stored;
  DWORD type = 0;
  ASSERT_EQ(RegQueryValueExW(registry_.CurrentKey(), L"LoadBehavior", nullptr, &type, reinterpret_cast<BYTE*>(&stored),
                             &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(stored, static_cast<DWORD>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Values, RegistryIntegerTest, testing::Values(0, 3, -1, INT_MAX, INT_MIN));

TEST_F(RegistryTest, MissingValues) {
  ASSERT_TRUE(registry_.OpenKey(L"\\Software\\Vnt", true));
  EXPECT_FALSE(registry_.ValueExists(L"Missing"));
  EXPECT_EQ(registry_.ReadString(L"Missing"), L"");
  EXPECT_EQ(registry_.TryReadString(L"Missing"), std::nullopt);
  EXPECT_EQ(registry_.TryReadInteger(L"Missing"), std::nullopt);
  const std::wstring message = ErrorOf([&] { registry_.ReadInteger(L"Missing"); }, ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(Contains(message, L"\"Missing\"")) << platform::ToUtf8(message);
  EXPECT_TRUE(Contains(message, L"Software\\Vnt")) << platform::ToUtf8(message);
}

TEST_F(RegistryTest, WrongTypesAreErrorsNamingTheValue) {
  ASSERT_TRUE(registry_.OpenKey(L"\\Software\\Vnt", true));
  registry_.WriteInteger(L"Number", 7);
  registry_.WriteString(L"Text", L"7");
  const WORD short_number = 7;
  SetRaw(L"Short", REG_DWORD, &short_number, sizeof short_number);
  const BYTE binary[] = {1, 2, 3, 4};
  SetRaw(L"Binary", REG_BINARY, binary, sizeof binary);

  std::wstring message = ErrorOf([&] { registry_.ReadString(L"Number"); }, ERROR_INVALID_DATATYPE);
  EXPECT_TRUE(Contains(message, L"\"Number\"") && Contains(message, L"REG_DWORD")) << platform::ToUtf8(message);
  ErrorOf([&] { registry_.TryReadString(L"Binary"); }, ERROR_INVALID_DATATYPE);
  message = ErrorOf([&] { registry_.ReadInteger(L"Text"); }, ERROR_INVALID_DATATYPE);
  EXPECT_TRUE(Contains(message, L"\"Text\"") && Contains(message, L"REG_SZ")) << platform::ToUtf8(message);
  ErrorOf([&] { registry_.TryReadInteger(L"Binary"); }, ERROR_INVALID_DATATYPE);
  message = ErrorOf([&] { registry_.ReadInteger(L"Short"); }, ERROR_INVALID_DATA);
  EXPECT_TRUE(Contains(message, L"\"Short\"")) << platform::ToUtf8(message);
}

TEST_F(RegistryTest, NulInNamesOrTextIsRefusedAndChangesNothing) {
  ASSERT_TRUE(registry_.OpenKey(L"\\Software\\Vnt", true));
  registry_.WriteString(L"Name", L"kept");
  ErrorOf([&] { registry_.WriteString(L"Name", std::wstring(L"new\0tail", 8)); }, ERROR_INVALID_PARAMETER);
  ErrorOf([&] { registry_.WriteString(std::wstring(L"Name\0x", 6), L"new"); }, ERROR_INVALID_PARAMETER);
  ErrorOf([&] { registry_.WriteInteger(std::wstring(L"Name\0x", 6), 1); }, ERROR_INVALID_PARAMETER);
  ErrorOf([&] { registry_.ReadString(std::wstring(L"Name\0x", 6)); }, ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(registry_.DeleteValue(std::wstring(L"Name\0x", 6)));
  EXPECT_EQ(registry_.ReadString(L"Name"), L"kept");
  EXPECT_EQ(registry_.GetValueNames(), std::vector<std::wstring>{L"Name"});
}

TEST_F(RegistryTest, ListsValueAndKeyNames) {
  ASSERT_TRUE(registry_.OpenKey(L"\\Software\\Vnt\\Bars", true));
  EXPECT_TRUE(registry_.GetValueNames().empty());
  EXPECT_TRUE(registry_.GetKeyNames().empty());
  const std::wstring long_name(300, L'n');
  registry_.WriteString(L"", L"default");
  registry_.WriteInteger(L"TEST VNT 1", 1);
  registry_.WriteString(long_name, L"x");
  registry_.WriteString(L"\x4E2D", L"y");
  ASSERT_TRUE(registry_.OpenKey(L"Sub A", true));
  ASSERT_TRUE(registry_.OpenKey(L"\\Software\\Vnt\\Bars\\Sub B", true));
  ASSERT_TRUE(registry_.OpenKey(L"\\Software\\Vnt\\Bars", false));

  std::vector<std::wstring> values = registry_.GetValueNames();
  std::sort(values.begin(), values.end());
  std::vector<std::wstring> expected{L"", L"TEST VNT 1", long_name, L"\x4E2D"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(values, expected);
  std::vector<std::wstring> keys = registry_.GetKeyNames();
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"Sub A", L"Sub B"}));
}

TEST_F(RegistryTest, ExistenceAndValueDeletion) {
  ASSERT_TRUE(registry_.OpenKey(L"\\Software\\Vnt\\Controls", true));
  registry_.WriteInteger(L"Caption 1", 4);
  EXPECT_TRUE(registry_.KeyExists(L"\\Software\\Vnt"));
  EXPECT_FALSE(registry_.KeyExists(L"Caption 1"));  // a value, not a key
  EXPECT_FALSE(registry_.KeyExists(L"\\Software\\Vnt\\Missing"));
  EXPECT_FALSE(registry_.KeyExists(L""));
  EXPECT_TRUE(registry_.ValueExists(L"Caption 1"));
  EXPECT_TRUE(registry_.DeleteValue(L"Caption 1"));
  EXPECT_FALSE(registry_.ValueExists(L"Caption 1"));
  EXPECT_FALSE(registry_.DeleteValue(L"Caption 1"));
  EXPECT_EQ(registry_.last_error(), static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeTreeAndNothingBeside) {
  for (const wchar_t* path : {L"\\Software\\Vnt\\AddIn\\CommandBars\\Deep\\Deeper", L"\\Software\\Vnt\\AddIn\\Controls",
                              L"\\Software\\Vnt\\AddInOther"}) {
    ASSERT_TRUE(registry_.OpenKey(path, true));
    registry_.WriteString(L"Value", path);
  }
  ASSERT_TRUE(registry_.OpenKey(L"\\Software\\Vnt\\AddIn\\Controls", false));

  EXPECT_TRUE(registry_.DeleteKey(L"\\Software\\Vnt\\AddIn"));
  EXPECT_FALSE(registry_.KeyExists(L"\\Software\\Vnt\\AddIn"));
  EXPECT_TRUE(registry_.KeyExists(L"\\Software\\Vnt\\AddInOther"));  // same prefix, another key
  // The current key lay inside the deleted tree.
  EXPECT_FALSE(registry_.HasCurrentKey());
  EXPECT_FALSE(registry_.DeleteKey(L"\\Software\\Vnt\\AddIn"));
  EXPECT_EQ(registry_.last_error(), static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryTest, DeleteKeyRelativeToTheCurrentKeyKeepsIt) {
  ASSERT_TRUE(registry_.OpenKey(L"\\Software\\Vnt\\AddIn\\CommandBars\\Bar", true));
  ASSERT_TRUE(registry_.OpenKey(L"\\Software\\Vnt\\AddIn", false));
  registry_.WriteString(L"VNTStartMode", L"NORMAL");
  EXPECT_TRUE(registry_.DeleteKey(L"CommandBars"));
  EXPECT_FALSE(registry_.KeyExists(L"\\Software\\Vnt\\AddIn\\CommandBars"));
  EXPECT_TRUE(registry_.HasCurrentKey());
  EXPECT_EQ(registry_.ReadString(L"VNTStartMode"), L"NORMAL");
}

TEST_F(RegistryTest, RootCanBeClassesRoot) {
  ASSERT_TRUE(registry_.OpenKey(L"\\Software\\Vnt", true));
  registry_.SetRoot(HKEY_CLASSES_ROOT);
  EXPECT_FALSE(registry_.HasCurrentKey());
  ASSERT_TRUE(registry_.OpenKey(L"\\vntXLEditTest2.VNT_XLEditTest2\\CLSID", true));
  registry_.WriteString(L"", L"{00000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(registry_.CurrentPath(), L"vntXLEditTest2.VNT_XLEditTest2\\CLSID");
  // It went to the redirected classes root, not to HKCU.
  platform::UniqueHkey written;
  EXPECT_EQ(RegOpenKeyExW(redirect_.TargetKey(HKEY_CLASSES_ROOT), L"vntXLEditTest2.VNT_XLEditTest2\\CLSID", 0, KEY_READ,
                          written.put()),
            ERROR_SUCCESS);
  EXPECT_FALSE(Registry().KeyExists(L"\\vntXLEditTest2.VNT_XLEditTest2"));
}

TEST_F(RegistryTest, MovedAccessorTakesTheCurrentKey) {
  ASSERT_TRUE(registry_.OpenKey(L"\\Software\\Vnt", true));
  registry_.WriteInteger(L"N", 5);
  Registry moved(std::move(registry_));
  EXPECT_TRUE(moved.HasCurrentKey());
  EXPECT_EQ(moved.CurrentPath(), L"Software\\Vnt");
  EXPECT_EQ(moved.ReadInteger(L"N"), 5);
  EXPECT_FALSE(registry_.HasCurrentKey());  // NOLINT(bugprone-use-after-move): moved-from state is defined
}

}  // namespace
