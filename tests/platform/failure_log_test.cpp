#include "platform/failure_log.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "platform/text.h"

namespace {

// LOCALAPPDATA pointed at a folder of its own for the test, put back afterwards.
class FailureLogTest : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"vnt-failure-log-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder_.c_str(), nullptr);
    wchar_t old[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", old, MAX_PATH);
    if (length > 0 && length < MAX_PATH) old_ = std::wstring(old, length);
    SetEnvironmentVariableW(L"LOCALAPPDATA", folder_.c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"LOCALAPPDATA", old_ ? old_->c_str() : nullptr);
    DeleteFileW((folder_ + L"\\vnt\\failures.log").c_str());
    DeleteFileW((folder_ + L"\\vnt\\failures.old.log").c_str());
    RemoveDirectoryW((folder_ + L"\\vnt").c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  static std::string Read(const std::wstring& path) {
    std::ifstream in(platform::ToUtf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::wstring folder_;
  std::optional<std::wstring> old_;
};

TEST_F(FailureLogTest, EachFailureIsOneLineWithWhatFailedAndWhy) {
  EXPECT_EQ(platform::FailureLogPath(), folder_ + L"\\vnt\\failures.log");
  platform::LogFailure(L"registration of C:\\x.dll", L"stored form: unknown method 'Foo'");
  platform::LogFailure(L"unregistration of C:\\x.dll", L"Can't unregister add-in controls. \u00e9");
  const std::string log = Read(platform::FailureLogPath());
  const size_t first = log.find(" registration of C:\\x.dll: stored form: unknown method 'Foo'\r\n");
  const size_t second = log.find(" unregistration of C:\\x.dll: Can't unregister add-in controls. \xc3\xa9\r\n");
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_NE(second, std::string::npos) << log;
  EXPECT_LT(first, second) << "appended in order";
}

TEST_F(FailureLogTest, ALogPastItsLimitIsMovedAsideBeforeTheNextLine) {
  const std::wstring reason(70 * 1024, L'x');
  platform::LogFailure(L"first", reason);
  platform::LogFailure(L"second", L"short");
  const std::string old_log = Read(folder_ + L"\\vnt\\failures.old.log");
  const std::string log = Read(platform::FailureLogPath());
  EXPECT_NE(old_log.find(" first: xxx"), std::string::npos);
  EXPECT_EQ(log.find("first"), std::string::npos);
  EXPECT_NE(log.find(" second: short\r\n"), std::string::npos) << log;
}

}  // namespace
