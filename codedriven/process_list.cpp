#include "codedriven/process_list.h"

#include <windows.h>
#include <objbase.h>

#include "com/guid.h"
#include "platform/file_version.h"
#include "platform/process_list.h"
#include "platform/registry.h"
#include "platform/win32_error.h"

namespace vrk {
namespace {

std::wstring Upper(std::wstring text) {
  if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

std::wstring Trimmed(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  const size_t last = text.find_last_not_of(L" \t");
  return text.substr(first, last - first + 1);
}

constexpr const wchar_t* kUnknown = L"UNKNOWN";

constexpr const wchar_t* kExecutables[] = {L"EXCEL.EXE",    L"WINWORD.EXE", L"OUTLOOK.EXE",
                                           L"POWERPNT.EXE", L"MSACCESS.EXE", L"WINPROJ.EXE",
                                           L"FRONTPG.EXE",  L"MAPPOINT.EXE", L"VISIO.EXE"};

}  // namespace

TProcessList::TProcessList() {
  if (platform::IsNtPlatform()) {
    FillFromProcessIds();
  } else {
    FillFromSnapshot();
  }
}

TProcessList::TProcessList(std::vector<std::wstring> names) {
  for (std::wstring& name : names) names_.push_back(Upper(std::move(name)));
}

void TProcessList::FillFromSnapshot() {
  names_.clear();
  for (const std::wstring& name : platform::SnapshotProcessNames()) names_.push_back(Upper(name));
}

void TProcessList::FillFromProcessIds() {
  names_.clear();
  for (const DWORD id : platform::RunningProcessIds()) {
    const std::optional<std::wstring> name = platform::MainModuleBaseName(id);
    if (!name) {
      names_.push_back(kUnknown);
    } else if (!name->empty()) {
      names_.push_back(Upper(*name));
    }
  }
}

bool TProcessList::IsRunning(const std::wstring& image_name) const {
  const std::wstring wanted = Upper(image_name);
  if (wanted.empty() || wanted == kUnknown) return false;
  for (const std::wstring& name : names_) {
    if (name == wanted) return true;
  }
  return false;
}

const wchar_t* HostExecutableName(int host_kind) noexcept {
  return host_kind >= 0 && host_kind < 9 ? kExecutables[host_kind] : L"";
}

int GetHostMajorVersion(const std::wstring& prog_id) {
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(prog_id.c_str(), &clsid))) return 0;
  try {
    // Read access is all this needs; asking for more fails for a user without rights.
    platform::Registry registry(HKEY_CLASSES_ROOT, KEY_READ);
    if (!registry.OpenKeyReadOnly(L"CLSID\\" + com::GuidToString(clsid) + L"\\LocalServer32")) return 0;
    std::wstring path = registry.ReadString(L"");
    const size_t slash = path.find(L'/');
    if (slash != std::wstring::npos) path = path.substr(0, slash);
    path = Trimmed(path);
    const std::optional<platform::FileVersion> version = platform::FileProductVersion(path);
    if (!version) return 0;
    return static_cast<int>(version->major) + (prog_id == L"MapPoint.Application" ? 1 : 0);
  } catch (const platform::Win32Error&) {
    return 0;  // a default value that is no text names no executable
  }
}

}  // namespace vrk
