#include "tests/reliability/registry_view.h"

#include <cstring>

#include "platform/registry.h"

namespace reliability {

namespace {

void ReadInto(HKEY key, const std::wstring& relative, KeyTree& tree) {
  DWORD value_count = 0, max_name = 0, max_data = 0, subkey_count = 0, max_subkey = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkey_count, &max_subkey, nullptr, &value_count, &max_name,
                       &max_data, nullptr, nullptr) != ERROR_SUCCESS) {
    return;
  }
  for (DWORD i = 0; i < value_count; ++i) {
    std::wstring name(max_name + 1, L'\0');
    DWORD name_size = max_name + 1;
    RawValue value;
    value.data.resize(max_data);
    DWORD data_size = max_data;
    if (RegEnumValueW(key, i, name.data(), &name_size, nullptr, &value.type, value.data.data(), &data_size) !=
        ERROR_SUCCESS) {
      continue;
    }
    name.resize(name_size);
    value.data.resize(data_size);
    tree.values[{relative, name}] = std::move(value);
  }
  for (DWORD i = 0; i < subkey_count; ++i) {
    std::wstring name(max_subkey + 1, L'\0');
    DWORD name_size = max_subkey + 1;
    if (RegEnumKeyExW(key, i, name.data(), &name_size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
    name.resize(name_size);
    const std::wstring child = relative.empty() ? name : relative + L"\\" + name;
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    platform::UniqueHkey owned(sub);
    tree.subkeys.push_back(child);
    ReadInto(sub, child, tree);
  }
}

// The framework's key paths begin with "\", which the registry functions refuse.
std::wstring Relative(const std::wstring& path) {
  const size_t start = path.find_first_not_of(L'\\');
  return start == std::wstring::npos ? std::wstring() : path.substr(start);
}

}  // namespace

std::optional<std::wstring> KeyTree::Text(const std::wstring& subkey, const std::wstring& name) const {
  const auto it = values.find({subkey, name});
  if (it == values.end() || it->second.type != REG_SZ) return std::nullopt;
  std::wstring text(it->second.data.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(text.data(), it->second.data.data(), text.size() * sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

std::optional<DWORD> KeyTree::Number(const std::wstring& subkey, const std::wstring& name) const {
  const auto it = values.find({subkey, name});
  if (it == values.end() || it->second.type != REG_DWORD || it->second.data.size() != sizeof(DWORD)) {
    return std::nullopt;
  }
  DWORD number = 0;
  std::memcpy(&number, it->second.data.data(), sizeof number);
  return number;
}

std::vector<std::wstring> KeyTree::Names(const std::wstring& subkey) const {
  std::vector<std::wstring> names;
  for (const auto& [where, value] : values) {
    if (where.first == subkey) names.push_back(where.second);
  }
  return names;
}

KeyTree ReadKeyTree(HKEY root, const std::wstring& path) {
  KeyTree tree;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, Relative(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return tree;
  platform::UniqueHkey owned(key);
  tree.exists = true;
  ReadInto(key, L"", tree);
  return tree;
}

bool WriteRawValue(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type,
                   const std::vector<BYTE>& data) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, Relative(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  platform::UniqueHkey owned(key);
  return RegSetValueExW(key, name.c_str(), 0, type, data.empty() ? nullptr : data.data(),
                        static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

std::vector<BYTE> TextBytes(const std::wstring& text) {
  const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  return std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
}

std::vector<BYTE> NumberBytes(DWORD value) {
  const auto* bytes = reinterpret_cast<const BYTE*>(&value);
  return std::vector<BYTE>(bytes, bytes + sizeof value);
}

}  // namespace reliability
