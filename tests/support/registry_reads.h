// Reads of the current user's registry for tests that check what registration left: none
// when the key or value is missing, never creating anything.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace test {

bool KeyExists(HKEY root, const std::wstring& path);
std::optional<std::wstring> ReadString(const std::wstring& key, const std::wstring& name);
std::optional<int> ReadInteger(const std::wstring& key, const std::wstring& name);
// The value names in the order the registry enumerates them (the order they were written).
std::vector<std::wstring> ValueNames(const std::wstring& key);

}  // namespace test
