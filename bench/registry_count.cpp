#include "bench/registry_count.h"

#include <cstring>

namespace bench {
namespace {

enum Function {
  kOpenKeyEx,
  kCreateKeyEx,
  kQueryValueEx,
  kSetValueEx,
  kGetValue,
  kDeleteValue,
  kDeleteKey,
  kDeleteTree,
  kEnumValue,
  kEnumKeyEx,
  kQueryInfoKey,
  kCloseKey,
  kOverridePredefKey,
  kFunctionCount
};

const char* const kNames[kFunctionCount] = {
    "RegOpenKeyExW", "RegCreateKeyExW", "RegQueryValueExW", "RegSetValueExW", "RegGetValueW",  "RegDeleteValueW",
    "RegDeleteKeyW", "RegDeleteTreeW",  "RegEnumValueW",    "RegEnumKeyExW",  "RegQueryInfoKeyW", "RegCloseKey",
    "RegOverridePredefKey"};

long counts[kFunctionCount] = {};
void* originals[kFunctionCount] = {};

template <class F>
F Original(Function function) {
  return reinterpret_cast<F>(originals[function]);
}

LSTATUS WINAPI OpenKeyEx(HKEY key, LPCWSTR sub, DWORD options, REGSAM sam, PHKEY out) {
  ++counts[kOpenKeyEx];
  return Original<decltype(&RegOpenKeyExW)>(kOpenKeyEx)(key, sub, options, sam, out);
}
LSTATUS WINAPI CreateKeyEx(HKEY key, LPCWSTR sub, DWORD reserved, LPWSTR cls, DWORD options, REGSAM sam,
                           const LPSECURITY_ATTRIBUTES security, PHKEY out, LPDWORD disposition) {
  ++counts[kCreateKeyEx];
  return Original<decltype(&RegCreateKeyExW)>(kCreateKeyEx)(key, sub, reserved, cls, options, sam, security, out,
                                                            disposition);
}
LSTATUS WINAPI QueryValueEx(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
  ++counts[kQueryValueEx];
  return Original<decltype(&RegQueryValueExW)>(kQueryValueEx)(key, name, reserved, type, data, size);
}
LSTATUS WINAPI SetValueEx(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
  ++counts[kSetValueEx];
  return Original<decltype(&RegSetValueExW)>(kSetValueEx)(key, name, reserved, type, data, size);
}
LSTATUS WINAPI GetValue(HKEY key, LPCWSTR sub, LPCWSTR name, DWORD flags, LPDWORD type, PVOID data, LPDWORD size) {
  ++counts[kGetValue];
  return Original<decltype(&RegGetValueW)>(kGetValue)(key, sub, name, flags, type, data, size);
}
LSTATUS WINAPI DeleteValue(HKEY key, LPCWSTR name) {
  ++counts[kDeleteValue];
  return Original<decltype(&RegDeleteValueW)>(kDeleteValue)(key, name);
}
LSTATUS WINAPI DeleteKey(HKEY key, LPCWSTR sub) {
  ++counts[kDeleteKey];
  return Original<decltype(&RegDeleteKeyW)>(kDeleteKey)(key, sub);
}
LSTATUS WINAPI DeleteTree(HKEY key, LPCWSTR sub) {
  ++counts[kDeleteTree];
  return Original<decltype(&RegDeleteTreeW)>(kDeleteTree)(key, sub);
}
LSTATUS WINAPI EnumValue(HKEY key, DWORD index, LPWSTR name, LPDWORD name_size, LPDWORD reserved, LPDWORD type,
                         LPBYTE data, LPDWORD size) {
  ++counts[kEnumValue];
  return Original<decltype(&RegEnumValueW)>(kEnumValue)(key, index, name, name_size, reserved, type, data, size);
}
LSTATUS WINAPI EnumKeyEx(HKEY key, DWORD index, LPWSTR name, LPDWORD name_size, LPDWORD reserved, LPWSTR cls,
                         LPDWORD cls_size, PFILETIME written) {
  ++counts[kEnumKeyEx];
  return Original<decltype(&RegEnumKeyExW)>(kEnumKeyEx)(key, index, name, name_size, reserved, cls, cls_size, written);
}
LSTATUS WINAPI QueryInfoKey(HKEY key, LPWSTR cls, LPDWORD cls_size, LPDWORD reserved, LPDWORD keys,
                            LPDWORD max_key_name, LPDWORD max_class, LPDWORD values, LPDWORD max_value_name,
                            LPDWORD max_value, LPDWORD security, PFILETIME written) {
  ++counts[kQueryInfoKey];
  return Original<decltype(&RegQueryInfoKeyW)>(kQueryInfoKey)(key, cls, cls_size, reserved, keys, max_key_name,
                                                              max_class, values, max_value_name, max_value, security,
                                                              written);
}
LSTATUS WINAPI CloseKey(HKEY key) {
  ++counts[kCloseKey];
  return Original<decltype(&RegCloseKey)>(kCloseKey)(key);
}

LSTATUS WINAPI OverridePredefKey(HKEY key, HKEY replacement) {
  ++counts[kOverridePredefKey];
  return Original<decltype(&RegOverridePredefKey)>(kOverridePredefKey)(key, replacement);
}

void* const kCounters[kFunctionCount] = {
    reinterpret_cast<void*>(&OpenKeyEx),   reinterpret_cast<void*>(&CreateKeyEx), reinterpret_cast<void*>(&QueryValueEx),
    reinterpret_cast<void*>(&SetValueEx),  reinterpret_cast<void*>(&GetValue),    reinterpret_cast<void*>(&DeleteValue),
    reinterpret_cast<void*>(&DeleteKey),   reinterpret_cast<void*>(&DeleteTree),  reinterpret_cast<void*>(&EnumValue),
    reinterpret_cast<void*>(&EnumKeyEx),   reinterpret_cast<void*>(&QueryInfoKey), reinterpret_cast<void*>(&CloseKey),
    reinterpret_cast<void*>(&OverridePredefKey)};

int FunctionNamed(const char* name) {
  for (int i = 0; i < kFunctionCount; ++i) {
    if (std::strcmp(kNames[i], name) == 0) return i;
  }
  return -1;
}

// Where the registry functions live (oleaut32's RegisterTypeLib is no registry call of ours).
bool IsRegistryLibrary(const char* name) {
  return _stricmp(name, "advapi32.dll") == 0 || _stricmp(name, "kernelbase.dll") == 0 ||
         _strnicmp(name, "api-ms-win-core-registry", 24) == 0;
}

void Patch(void** slot, void* target) {
  DWORD protection = 0;
  if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return;
  *slot = target;
  VirtualProtect(slot, sizeof *slot, protection, &protection);
}

}  // namespace

std::wstring CountRegistryCallsOf(HMODULE module) {
  std::wstring uncounted;
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return uncounted;
  for (auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       import->Name != 0; ++import) {
    if (!IsRegistryLibrary(reinterpret_cast<const char*>(base + import->Name))) continue;
    auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const char* name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
      const int function = FunctionNamed(name);
      if (function < 0) {
        if (std::strncmp(name, "Reg", 3) == 0) {
          uncounted += (uncounted.empty() ? L"" : L", ") + std::wstring(name, name + std::strlen(name));
        }
        continue;
      }
      void** slot = reinterpret_cast<void**>(&slots->u1.Function);
      if (*slot == kCounters[function]) continue;
      if (originals[function] == nullptr) originals[function] = *slot;
      Patch(slot, kCounters[function]);
    }
  }
  return uncounted;
}

std::map<std::wstring, long> RegistryCalls() {
  std::map<std::wstring, long> calls;
  for (int i = 0; i < kFunctionCount; ++i) {
    if (counts[i] > 0) calls[std::wstring(kNames[i], kNames[i] + std::strlen(kNames[i]))] = counts[i];
  }
  return calls;
}

void ResetRegistryCalls() {
  for (long& count : counts) count = 0;
}

long RegistryOperations(const std::map<std::wstring, long>& calls) {
  long total = 0;
  for (const auto& [name, count] : calls) {
    if (name != L"RegCloseKey") total += count;
  }
  return total;
}

}  // namespace bench
