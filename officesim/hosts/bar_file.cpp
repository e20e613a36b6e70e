#include "officesim/hosts/bar_file.h"

#include <windows.h>

#include <optional>
#include <string_view>

#include "com/error.h"
#include "officesim/commandbars/bar_store.h"
#include "platform/win32_error.h"

namespace officesim {
namespace {

// Larger than any state a host keeps; a bigger file is not one of ours.
constexpr DWORD kLargestFile = 16 * 1024 * 1024;

class UniqueFile {
 public:
  explicit UniqueFile(HANDLE file) noexcept : file_(file) {}
  ~UniqueFile() { Close(); }
  UniqueFile(const UniqueFile&) = delete;
  UniqueFile& operator=(const UniqueFile&) = delete;

  bool valid() const noexcept { return file_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const noexcept { return file_; }
  // Closes now, so that the file can be moved; answers whether the close succeeded.
  bool Close() noexcept {
    if (!valid()) return true;
    const bool closed = CloseHandle(file_) != FALSE;
    file_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE file_;
};

// The file's bytes; none when it does not exist. Throws Win32Error when it cannot be read.
std::optional<std::string> ReadWhole(const std::wstring& path) {
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    platform::ThrowWin32Error(error, L"opening the file");
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) platform::ThrowLastError(L"reading the file's size");
  if (size.QuadPart > kLargestFile) platform::ThrowWin32Error(ERROR_FILE_TOO_LARGE, L"reading the file");
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!bytes.empty() && !ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
    platform::ThrowLastError(L"reading the file");
  }
  bytes.resize(read);
  return bytes;
}

void MakeFolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos || slash == 0) return;
  const std::wstring folder = path.substr(0, slash);
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    platform::ThrowLastError(L"making the folder " + folder);
  }
}

// Written beside the file and then moved over it, so that a failure leaves the old file whole.
void WriteWhole(const std::wstring& path, std::string_view bytes) {
  MakeFolderOf(path);
  const std::wstring written = path + L".new";
  UniqueFile file(CreateFileW(written.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  if (!file.valid()) platform::ThrowLastError(L"creating " + written);
  DWORD done = 0;
  if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) || done != bytes.size()) {
    const DWORD error = GetLastError();
    file.Close();
    DeleteFileW(written.c_str());
    platform::ThrowWin32Error(error, L"writing " + written);
  }
  if (!file.Close()) platform::ThrowLastError(L"closing " + written);
  if (!MoveFileExW(written.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    DeleteFileW(written.c_str());
    platform::ThrowWin32Error(error, L"replacing the file");
  }
}

// Moves a bad file aside; answers where it went, or why it could not.
std::wstring MoveAside(const std::wstring& path) {
  const std::wstring aside = path + L".bad";
  if (MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING)) return L"the file was moved to " + aside;
  return L"the file could not be moved aside: " + platform::Win32ErrorText(GetLastError());
}

}  // namespace

std::wstring ProfileBarFile(office::TvntOfficeHostApp kind) {
  wchar_t folder[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"APPDATA", folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::wstring(folder, length) + L"\\vnt-officesim\\" + std::wstring(office::Host(kind).name) + L".bars";
}

void RestoreBars(const std::wstring& file, CommandBarModel& bars, std::vector<std::wstring>& problems) {
  const std::wstring what = L"The command bars kept in " + file + L" were not restored: ";
  std::optional<std::string> bytes;
  try {
    bytes = ReadWhole(file);
  } catch (const platform::Win32Error& error) {
    problems.push_back(what + error.message());
    return;
  }
  if (!bytes) return;
  try {
    LoadBars(bars, *bytes);
  } catch (const com::Error& error) {
    problems.push_back(what + error.message() + L"; " + MoveAside(file) + L".");
  }
}

void KeepBars(const std::wstring& file, const CommandBarModel& bars, std::vector<std::wstring>& problems) {
  const std::wstring what = L"The command bars could not be kept in " + file + L": ";
  try {
    WriteWhole(file, SaveBars(bars));
  } catch (const platform::Win32Error& error) {
    problems.push_back(what + error.message());
  } catch (const com::Error& error) {
    problems.push_back(what + error.message());
  }
}

}  // namespace officesim
