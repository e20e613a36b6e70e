#include "tests/support/registry_reads.h"

#include "platform/registry.h"

namespace test {

bool KeyExists(HKEY root, const std::wstring& path) { return platform::Registry(root, KEY_READ).KeyExists(path); }

std::optional<std::wstring> ReadString(const std::wstring& key, const std::wstring& name) {
  platform::Registry registry(HKEY_CURRENT_USER, KEY_READ);
  if (!registry.OpenKeyReadOnly(key)) return std::nullopt;
  return registry.TryReadString(name);
}

std::optional<int> ReadInteger(const std::wstring& key, const std::wstring& name) {
  platform::Registry registry(HKEY_CURRENT_USER, KEY_READ);
  if (!registry.OpenKeyReadOnly(key)) return std::nullopt;
  return registry.TryReadInteger(name);
}

std::vector<std::wstring> ValueNames(const std::wstring& key) {
  platform::Registry registry(HKEY_CURRENT_USER, KEY_READ);
  if (!registry.OpenKeyReadOnly(key)) return {};
  return registry.GetValueNames();
}

}  // namespace test
