#include "com/server/class_registry.h"

#include <objbase.h>

#include "com/error.h"
#include "com/guid.h"

namespace com {
namespace {

// Creates HKCR\path and sets one string value ("" is the default value).
void SetString(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  LSTATUS status =
      RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  if (status != ERROR_SUCCESS) {
    throw Error(L"Cannot write the class entry HKEY_CLASSES_ROOT\\" + path + L".", HRESULT_FROM_WIN32(status));
  }
}

std::wstring ReadDefault(const std::wstring& path) {
  wchar_t buffer[64] = {};
  DWORD size = sizeof buffer - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
    return {};
  return buffer;
}

void DeleteTree(const std::wstring& path) {
  const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
    throw Error(L"Cannot delete the class entry HKEY_CLASSES_ROOT\\" + path + L".", HRESULT_FROM_WIN32(status));
  }
}

}  // namespace

void WriteClassEntries(const ClassEntries& entries) {
  const std::wstring clsid = GuidToString(entries.clsid);
  const std::wstring key = L"CLSID\\" + clsid;
  SetString(key, nullptr, entries.description);
  SetString(key + L"\\InprocServer32", nullptr, entries.server_path);
  SetString(key + L"\\InprocServer32", L"ThreadingModel", entries.threading_model);
  SetString(key + L"\\ProgID", nullptr, entries.prog_id);
  SetString(key + L"\\TypeLib", nullptr, GuidToString(entries.type_lib));
  SetString(key + L"\\Version", nullptr, entries.version);
  SetString(entries.prog_id, nullptr, entries.description);
  SetString(entries.prog_id + L"\\CLSID", nullptr, clsid);
}

void DeleteClassEntries(const CLSID& clsid, const std::wstring& prog_id) {
  const std::wstring text = GuidToString(clsid);
  DeleteTree(L"CLSID\\" + text);
  // Another server may have taken the ProgID over since: its key is not ours to delete.
  if (!prog_id.empty() && _wcsicmp(ReadDefault(prog_id + L"\\CLSID").c_str(), text.c_str()) == 0) DeleteTree(prog_id);
}

}  // namespace com
