// Version resources: read from a system library, absent from a file without one.
#include <windows.h>

#include <string>

#include "gtest/gtest.h"
#include "platform/file_version.h"
#include "tests/support/test_support.h"

namespace {

TEST(FileVersionTest, ASystemLibraryHasAProductVersion) {
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  ASSERT_GT(length, 0u);
  const std::optional<platform::FileVersion> version = platform::FileProductVersion(std::wstring(system) + L"\\ole32.dll");
  ASSERT_TRUE(version.has_value());
  EXPECT_GT(version->major, 0u);
}

TEST(FileVersionTest, MissingFilesAndFilesWithoutAResourceHaveNone) {
  EXPECT_FALSE(platform::FileProductVersion(L"C:\\no\\such\\file.exe").has_value());
  EXPECT_FALSE(platform::FileProductVersion(L"").has_value());
  EXPECT_FALSE(platform::FileProductVersion(test::ProgramFolder() + L"platform_tests.exe").has_value())
      << "the test program carries no version resource";
}

}  // namespace
