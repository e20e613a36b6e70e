// Counts the registry calls an add-in library makes itself (not those of COM or the host on its
// behalf): the library's import table entries of the registry functions are pointed at counting
// forwarders, so every call the library's code makes passes through them.
#pragma once

#include <windows.h>

#include <map>
#include <string>

namespace bench {

// Points the registry imports of module at the counters; answers the registry functions module
// imports that are not counted (a figure would miss them), empty when every one is.
std::wstring CountRegistryCallsOf(HMODULE module);

// The calls since the last reset, by function name ("RegOpenKeyExW" -> 2).
std::map<std::wstring, long> RegistryCalls();
void ResetRegistryCalls();

// The registry operations among calls: every call but RegCloseKey, which touches no key's data.
long RegistryOperations(const std::map<std::wstring, long>& calls);

}  // namespace bench
