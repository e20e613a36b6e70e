#include "platform/failure_log.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/text.h"
#include "platform/unique_handle.h"

namespace platform {

namespace {

constexpr LONGLONG kMaxLogBytes = 64 * 1024;

std::wstring Environment(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length < size ? length : 0);
  return value;
}

std::wstring LogFolder() {
  std::wstring base = Environment(L"LOCALAPPDATA");
  if (base.empty()) base = Environment(L"TEMP");
  if (base.empty()) base = L".";
  return base + L"\\vnt";
}

}  // namespace

std::wstring FailureLogPath() { return LogFolder() + L"\\failures.log"; }

void LogFailure(std::wstring_view what, std::wstring_view reason) noexcept {
  try {
    CreateDirectoryW(LogFolder().c_str(), nullptr);
    const std::wstring path = FailureLogPath();
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes) &&
        (static_cast<LONGLONG>(attributes.nFileSizeHigh) << 32 | attributes.nFileSizeLow) > kMaxLogBytes) {
      MoveFileExW(path.c_str(), (LogFolder() + L"\\failures.old.log").c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t stamp[32];
    std::swprintf(stamp, 32, L"%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    const std::string line = ToUtf8(std::wstring(stamp) + std::wstring(what) + L": " + std::wstring(reason)) + "\r\n";
    UniqueHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  } catch (...) {
    // Nothing left to report to.
  }
}

}  // namespace platform
