#include "officesim/commandbars/arguments.h"

#include <oleauto.h>

#include <cwctype>

#include "com/variant.h"

namespace officesim::commandbars {
namespace {

bool Omitted(const VARIANT& value) {
  const VARIANT* v = &value;
  if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal != nullptr) v = v->pvarVal;
  return v->vt == VT_EMPTY || (v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND);
}

// The value converted to type, or InvalidArgument naming the argument.
com::Variant Converted(const VARIANT& value, VARTYPE type, std::wstring_view name) {
  com::Variant result;
  VARIANT source = value;  // a view for the call, which only reads it; not owned
  if (FAILED(VariantChangeType(result.put(), &source, 0, type))) {
    throw InvalidArgument(std::wstring(name) + L" has the wrong type");
  }
  return result;
}

std::wstring Folded(std::wstring_view text, bool drop_accelerators) {
  std::wstring result;
  for (wchar_t c : text) {
    if (drop_accelerators && c == L'&') continue;
    result += static_cast<wchar_t>(std::towlower(c));
  }
  return result;
}

}  // namespace

com::Error InvalidArgument(std::wstring_view detail) {
  std::wstring message = L"Invalid procedure call or argument";
  if (!detail.empty()) message += L": " + std::wstring(detail);
  return com::Error(message, E_INVALIDARG);
}

std::wstring Text(BSTR text) { return text != nullptr ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

std::optional<long> OptionalLong(const VARIANT& value, std::wstring_view name) {
  if (Omitted(value)) return std::nullopt;
  return Converted(value, VT_I4, name).get().lVal;
}

std::optional<bool> OptionalBool(const VARIANT& value, std::wstring_view name) {
  if (Omitted(value)) return std::nullopt;
  return Converted(value, VT_BOOL, name).get().boolVal != VARIANT_FALSE;
}

std::optional<std::wstring> OptionalText(const VARIANT& value, std::wstring_view name) {
  if (Omitted(value)) return std::nullopt;
  return Converted(value, VT_BSTR, name).ToString();
}

IndexArgument ReadIndex(const VARIANT& value) {
  const VARIANT* v = &value;
  if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal != nullptr) v = v->pvarVal;
  if (v->vt == VT_BSTR || v->vt == (VT_BYREF | VT_BSTR)) return {std::nullopt, OptionalText(*v, L"Index")};
  auto number = OptionalLong(*v, L"Index");
  if (!number) throw InvalidArgument(L"Index is required");
  return {number, std::nullopt};
}

bool SameName(std::wstring_view a, std::wstring_view b) { return Folded(a, false) == Folded(b, false); }

bool SameCaption(std::wstring_view a, std::wstring_view b) { return Folded(a, true) == Folded(b, true); }

}  // namespace officesim::commandbars
