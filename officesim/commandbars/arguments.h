// The arguments add-ins pass to command bar members: optional VARIANTs read by the
// automation conversion rules, and the failures Office answers for bad ones.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <optional>
#include <string>
#include <string_view>

#include "com/error.h"

namespace officesim::commandbars {

// Office's answer to a bad argument; detail, when given, says which and why.
com::Error InvalidArgument(std::wstring_view detail = {});

// A BSTR as text (null is empty).
std::wstring Text(BSTR text);

// An optional argument, or nothing when it was omitted (the missing value, or empty).
// A value of the wrong type fails as InvalidArgument naming the argument.
std::optional<long> OptionalLong(const VARIANT& value, std::wstring_view name);
std::optional<bool> OptionalBool(const VARIANT& value, std::wstring_view name);
std::optional<std::wstring> OptionalText(const VARIANT& value, std::wstring_view name);

// An index argument: a number, or text (a name), with references followed.
struct IndexArgument {
  std::optional<long> number;
  std::optional<std::wstring> name;
};
IndexArgument ReadIndex(const VARIANT& value);

// Names compare as the host compares bar names and captions: case-insensitively, and for
// captions without the accelerator marks ("&File" is "file").
bool SameName(std::wstring_view a, std::wstring_view b);
bool SameCaption(std::wstring_view a, std::wstring_view b);

}  // namespace officesim::commandbars
