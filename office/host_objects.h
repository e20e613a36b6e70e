// What the registrars of both frameworks do with a host as a whole: whether it is installed,
// its version, its running instance and a new instance of it.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string_view>

#include "com/object.h"
#include "com/variant.h"
#include "office/hosts.h"

namespace office {

// The class a ProgID names through the system's ProgID lookup. com::Error when it names none.
CLSID ClassOfProgId(std::wstring_view prog_id);

// True when the host's ProgID resolves to a class and that class is not the null GUID.
bool IsHostInstalled(TvntOfficeHostApp kind) noexcept;

// The host's major version from "<host ProgID>\CurVer" under HKEY_CLASSES_ROOT
// ("Excel.Application.11" gives 11); 9 when it cannot be read. Never fails.
int GetHostVersion(TvntOfficeHostApp kind) noexcept;
inline constexpr int kUnknownHostVersion = 9;

// The running instance of the class the ProgID names, from the running object table, as
// IDispatch; null when none runs or it cannot be reached. com::Error when the ProgID does not
// resolve (callers pass ProgIDs of installed hosts only).
com::ComPtr<IDispatch> GetRunningHostObject(std::wstring_view prog_id);

// A new instance of the class the ProgID names, as a local or in-process server; null when the
// creation fails. com::Error when the ProgID does not resolve.
com::ComPtr<IDispatch> CreateHostObject(std::wstring_view prog_id);

// True for an empty value and for an object value (IDispatch or IUnknown kind) holding no
// object; false for every other value, a null value included.
bool IsEmptyOrNilObject(const com::Variant& value) noexcept;

}  // namespace office
