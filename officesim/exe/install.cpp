#include "officesim/exe/install.h"

#include <oleauto.h>
#include <wrl/client.h>

#include <array>
#include <vector>

#include "com/error.h"
#include "com/guid.h"
#include "officesim.h"
#include "platform/registry.h"
#include "platform/win32_error.h"

namespace officesim {

namespace {

using Microsoft::WRL::ComPtr;

// Indexed by host kind.
constexpr std::array<const CLSID*, office::kHostCount> kClasses = {
    &CLSID_ExcelApplication,      &CLSID_WordApplication,     &CLSID_OutlookApplication,
    &CLSID_PowerPointApplication, &CLSID_AccessApplication,   &CLSID_ProjectApplication,
    &CLSID_FrontPageApplication,  &CLSID_MapPointApplication, &CLSID_VisioApplication,
};

// The switch Office's own local server entries carry; COM appends -Embedding when it starts
// the server, and readers of the entry cut it off at the slash.
constexpr std::wstring_view kAutomationSwitch = L" /automation";

std::wstring Description(office::TvntOfficeHostApp kind) {
  return std::wstring(office::Host(kind).name) + L" Application";
}

// Office writes its server paths in their short form, so that the entry holds no blank
// and needs no quotation marks (which readers of the entry do not expect).
std::wstring ServerCommand(const std::wstring& executable) {
  std::wstring path = executable;
  if (path.find(L' ') != std::wstring::npos) {
    std::wstring short_path(MAX_PATH, L'\0');
    const DWORD length = GetShortPathNameW(executable.c_str(), short_path.data(), MAX_PATH);
    if (length == 0 || length >= MAX_PATH) platform::ThrowLastError(L"Cannot shorten the path " + executable);
    short_path.resize(length);
    path = short_path;
  }
  return path + std::wstring(kAutomationSwitch);
}

void SetString(platform::Registry& classes, const std::wstring& path, const std::wstring& value) {
  if (!classes.OpenKey(L"\\" + path, true)) {
    throw platform::Win32Error(classes.last_error(), L"Cannot write HKEY_CLASSES_ROOT\\" + path + L".");
  }
  classes.WriteString(L"", value);
}

// The ProgID key (with its subkeys) when its CLSID still names clsid; another program may
// have taken the ProgID over since.
void DeleteProgIdOf(const std::wstring& prog_id, const std::wstring& clsid) {
  platform::Registry reader(HKEY_CLASSES_ROOT, KEY_READ);
  if (!reader.OpenKeyReadOnly(L"\\" + prog_id + L"\\CLSID")) return;
  const std::wstring owner = reader.ReadString(L"");
  reader.CloseKey();
  if (_wcsicmp(owner.c_str(), clsid.c_str()) != 0) return;
  platform::Registry classes(HKEY_CLASSES_ROOT);
  classes.DeleteKey(L"\\" + prog_id);
}

ComPtr<ITypeLib> EmbeddedTypeLib(const std::wstring& executable) {
  ComPtr<ITypeLib> lib;
  const HRESULT hr = LoadTypeLibEx(executable.c_str(), REGKIND_NONE, lib.GetAddressOf());
  com::ThrowIfFailed(hr, L"The host program has no type library: " + com::HresultText(hr));
  return lib;
}

void RegisterEmbeddedTypeLib(const std::wstring& executable) {
  ComPtr<ITypeLib> lib = EmbeddedTypeLib(executable);
  std::wstring path = executable;
  const HRESULT hr = RegisterTypeLib(lib.Get(), path.data(), nullptr);
  com::ThrowIfFailed(hr, L"The type library could not be registered: " + com::HresultText(hr));
}

void UnregisterEmbeddedTypeLib(const std::wstring& executable) {
  ComPtr<ITypeLib> lib = EmbeddedTypeLib(executable);
  TLIBATTR* attr = nullptr;
  com::ThrowIfFailed(lib->GetLibAttr(&attr));
  const TLIBATTR copy = *attr;
  lib->ReleaseTLibAttr(attr);
  // Not registered (any more) is what uninstalling wants; the system answers it with a
  // failure of its own.
  if (!platform::Registry(HKEY_CLASSES_ROOT, KEY_READ).KeyExists(L"\\TypeLib\\" + com::GuidToString(copy.guid))) return;
  const HRESULT hr = UnRegisterTypeLib(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum, copy.lcid, copy.syskind);
  if (hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_CANTLOADLIBRARY || hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
    return;
  }
  com::ThrowIfFailed(hr, L"The type library could not be unregistered: " + com::HresultText(hr));
}

bool AnotherHostInstalled(office::TvntOfficeHostApp kind) {
  for (const office::HostInfo& host : office::kHosts) {
    if (host.kind != kind && IsInstalled(host.kind)) return true;
  }
  return false;
}

int RequiredVersion(const std::wstring& executable) {
  const int major = ProductMajorVersion(executable);
  if (major == 0) throw com::Error(L"The host program " + executable + L" has no version resource.", E_FAIL);
  return major;
}

}  // namespace

const CLSID& ApplicationClassOf(office::TvntOfficeHostApp kind) noexcept {
  return *kClasses[static_cast<size_t>(kind)];
}

int ProductMajorVersion(const std::wstring& executable) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(executable.c_str(), &handle);
  if (size == 0) return 0;
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(executable.c_str(), 0, size, data.data())) return 0;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || info == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return 0;
  }
  return static_cast<int>(HIWORD(info->dwProductVersionMS));
}

std::wstring VersionedProgId(office::TvntOfficeHostApp kind, int major_version) {
  return std::wstring(office::Host(kind).prog_id) + L"." + std::to_wstring(major_version);
}

void Install(office::TvntOfficeHostApp kind, const std::wstring& executable) {
  const std::wstring prog_id(office::Host(kind).prog_id);
  const std::wstring versioned = VersionedProgId(kind, RequiredVersion(executable));
  const std::wstring clsid = com::GuidToString(ApplicationClassOf(kind));
  const std::wstring description = Description(kind);
  // The type library first: the interfaces marshal from the moment COM can start the server.
  RegisterEmbeddedTypeLib(executable);

  platform::Registry classes(HKEY_CLASSES_ROOT);
  const std::wstring key = L"CLSID\\" + clsid;
  SetString(classes, key, description);
  SetString(classes, key + L"\\LocalServer32", ServerCommand(executable));
  SetString(classes, key + L"\\ProgID", versioned);
  SetString(classes, key + L"\\VersionIndependentProgID", prog_id);
  SetString(classes, key + L"\\TypeLib", com::GuidToString(LIBID_OfficeSim));
  SetString(classes, versioned, description);
  SetString(classes, versioned + L"\\CLSID", clsid);
  SetString(classes, prog_id, description);
  SetString(classes, prog_id + L"\\CLSID", clsid);
  SetString(classes, prog_id + L"\\CurVer", versioned);
}

void Uninstall(office::TvntOfficeHostApp kind, const std::wstring& executable) {
  const std::wstring clsid = com::GuidToString(ApplicationClassOf(kind));
  DeleteProgIdOf(VersionedProgId(kind, RequiredVersion(executable)), clsid);
  DeleteProgIdOf(std::wstring(office::Host(kind).prog_id), clsid);
  platform::Registry classes(HKEY_CLASSES_ROOT);
  classes.DeleteKey(L"\\CLSID\\" + clsid);
  if (!AnotherHostInstalled(kind)) UnregisterEmbeddedTypeLib(executable);
}

bool IsInstalled(office::TvntOfficeHostApp kind) {
  const platform::Registry classes(HKEY_CLASSES_ROOT, KEY_READ);
  return classes.KeyExists(L"\\CLSID\\" + com::GuidToString(ApplicationClassOf(kind)) + L"\\LocalServer32");
}

}  // namespace officesim
