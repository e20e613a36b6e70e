// A registry key read whole, with every value's type and bytes, so a check can say exactly
// which states a key may be in and prove that another add-in's key was left as it was.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace reliability {

struct RawValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  bool operator==(const RawValue&) const = default;
};

// One key and its subkeys: values by (subkey path relative to the key, value name); the
// key's own values have the subkey "".
struct KeyTree {
  bool exists = false;
  std::vector<std::wstring> subkeys;  // relative paths, parents before children
  std::map<std::pair<std::wstring, std::wstring>, RawValue> values;
  bool operator==(const KeyTree&) const = default;

  // A REG_SZ value as text; none when missing or of another type.
  std::optional<std::wstring> Text(const std::wstring& subkey, const std::wstring& name) const;
  // A REG_DWORD value; none when missing or of another type.
  std::optional<DWORD> Number(const std::wstring& subkey, const std::wstring& name) const;
  // The names of the values of one subkey.
  std::vector<std::wstring> Names(const std::wstring& subkey) const;
};

// Reads path under root (HKEY_CURRENT_USER as the process sees it, redirection included).
KeyTree ReadKeyTree(HKEY root, const std::wstring& path);

// Writes a value of any type, making the key when missing; false on failure.
bool WriteRawValue(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type,
                   const std::vector<BYTE>& data);
// The bytes of a wide text with its terminating NUL, as REG_SZ holds it.
std::vector<BYTE> TextBytes(const std::wstring& text);
std::vector<BYTE> NumberBytes(DWORD value);

}  // namespace reliability
