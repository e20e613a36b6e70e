#include "platform/startup_log.h"

#include <windows.h>
#include <shlobj.h>

#include "platform/text.h"
#include "platform/unique_handle.h"

namespace platform {
namespace {

constexpr std::wstring_view kHeaderMark = L"== ";
constexpr std::wstring_view kIndent = L"   ";

bool Opened(const UniqueHandle& file) { return file.get() != nullptr && file.get() != INVALID_HANDLE_VALUE; }

std::string ReadWholeFile(const std::wstring& path) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  std::string data;
  if (!Opened(file)) return data;
  char buffer[16384];
  DWORD read = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read != 0) data.append(buffer, read);
  return data;
}

bool WriteAll(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    DWORD written = 0;
    if (!WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) || written == 0) return false;
    data.remove_prefix(written);
  }
  return true;
}

std::vector<std::string> SplitLines(const std::string& data) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

bool IsHeader(std::string_view line) { return line.substr(0, kHeaderMark.size()) == "== "; }

std::string OneLine(std::wstring_view text) {
  std::string line = ToUtf8(text);
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return line;
}

}  // namespace

std::wstring StartupLogPath(std::wstring_view name) {
  wchar_t base[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, base))) {
    return {};
  }
  std::wstring folder = std::wstring(base) + L"\\vnt";
  CreateDirectoryW(folder.c_str(), nullptr);
  folder += L"\\logs";
  CreateDirectoryW(folder.c_str(), nullptr);
  std::wstring file(name);
  for (wchar_t& c : file) {
    if (c < 32 || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos) c = L'_';
  }
  return folder + L"\\" + file + L".log";
}

bool BeginLogRun(const std::wstring& path, std::wstring_view header) noexcept {
  try {
    if (path.empty()) return false;
    const std::vector<std::string> lines = SplitLines(ReadWholeFile(path));
    // The first line of the runs that stay: the (kLogRuns - 1)-th header from the end.
    size_t keep_from = lines.size();
    size_t headers = 0;
    for (size_t i = lines.size(); i-- > 0;) {
      if (!IsHeader(lines[i])) continue;
      if (++headers > kLogRuns - 1) break;
      keep_from = i;
    }
    std::string data;
    for (size_t i = keep_from; i < lines.size(); ++i) data += lines[i] + "\r\n";
    data += "== " + OneLine(header) + "\r\n";
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    return Opened(file) && WriteAll(file.get(), data);
  } catch (...) {
    return false;  // out of memory: the log is a help, never a reason to fail
  }
}

bool AppendLogLine(const std::wstring& path, std::wstring_view line) noexcept {
  try {
    if (path.empty()) return false;
    UniqueHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return Opened(file) && WriteAll(file.get(), std::string(kIndent.size(), ' ') + OneLine(line) + "\r\n");
  } catch (...) {
    return false;
  }
}

std::vector<std::vector<std::wstring>> ReadLogRuns(const std::wstring& path) {
  std::vector<std::vector<std::wstring>> runs;
  for (const std::string& line : SplitLines(ReadWholeFile(path))) {
    if (IsHeader(line)) {
      runs.push_back({FromUtf8(line.substr(kHeaderMark.size()))});
    } else if (!runs.empty() && !line.empty()) {
      const size_t text = line.find_first_not_of(' ');
      runs.back().push_back(FromUtf8(text == std::string::npos ? std::string() : line.substr(text)));
    }
  }
  return runs;
}

}  // namespace platform
