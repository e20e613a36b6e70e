// GUID text in the braced registry form, "{3780BA1D-2CE4-4739-ABF5-F1B3091EAA50}".
#pragma once

#include <windows.h>
#include <guiddef.h>

#include <optional>
#include <string>
#include <string_view>

namespace com {

// The braced upper-case form, as the registry and type libraries write it.
std::wstring GuidToString(const GUID& guid);

// Reads exactly the braced form (either letter case): no missing braces, no blanks around
// it, no trailing text. Anything else answers nullopt.
std::optional<GUID> TryParseGuid(std::wstring_view text);

// As TryParseGuid, but raises com::Error (E_INVALIDARG) naming the text when it is not a GUID.
GUID ParseGuid(std::wstring_view text);

// A new unique GUID (CoCreateGuid); com::Error when the system cannot make one.
GUID NewGuid();

}  // namespace com
