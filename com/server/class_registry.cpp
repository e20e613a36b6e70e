#include "com/server/class_registry.h"

#include "com/guid.h"
#include "platform/registry.h"
#include "platform/win32_error.h"

namespace com {
namespace {

// Opens (creating) HKCR\path and writes one string value ("" is the default value).
void SetString(platform::Registry& classes, const std::wstring& path, std::wstring_view name,
               const std::wstring& value) {
  if (!classes.OpenKey(L"\\" + path, true)) {
    throw platform::Win32Error(classes.last_error(), L"Cannot write the class entry HKEY_CLASSES_ROOT\\" + path + L".");
  }
  classes.WriteString(name, value);
}

}  // namespace

void WriteClassEntries(const ClassEntries& entries) {
  platform::Registry classes(HKEY_CLASSES_ROOT);
  const std::wstring clsid = GuidToString(entries.clsid);
  const std::wstring key = L"CLSID\\" + clsid;
  SetString(classes, key, L"", entries.description);
  SetString(classes, key + L"\\InprocServer32", L"", entries.server_path);
  SetString(classes, key + L"\\InprocServer32", L"ThreadingModel", entries.threading_model);
  SetString(classes, key + L"\\ProgID", L"", entries.prog_id);
  SetString(classes, key + L"\\TypeLib", L"", GuidToString(entries.type_lib));
  SetString(classes, key + L"\\Version", L"", entries.version);
  SetString(classes, entries.prog_id, L"", entries.description);
  SetString(classes, entries.prog_id + L"\\CLSID", L"", clsid);
}

void DeleteClassEntries(const CLSID& clsid, const std::wstring& prog_id) {
  platform::Registry classes(HKEY_CLASSES_ROOT);
  const std::wstring text = GuidToString(clsid);
  classes.DeleteKey(L"\\CLSID\\" + text);
  if (prog_id.empty()) return;
  // Another server may have taken the ProgID over since: its key is not ours to delete.
  platform::Registry reader(HKEY_CLASSES_ROOT, KEY_READ);
  if (!reader.OpenKey(L"\\" + prog_id + L"\\CLSID", false)) return;
  const std::wstring owner = reader.ReadString(L"");
  reader.CloseKey();
  if (_wcsicmp(owner.c_str(), text.c_str()) == 0) classes.DeleteKey(L"\\" + prog_id);
}

}  // namespace com
