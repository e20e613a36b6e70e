// Native stand-in for the text conversions: the system code page as Latin-1 ('?' beyond it),
// the same a-to-z upper-casing rule as the Windows layer, Unicode upper case by towupper.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace platform {

inline std::string ToAnsi(std::wstring_view text) {
  std::string out;
  for (wchar_t c : text) out += c >= 0 && c <= 0xFF ? static_cast<char>(c) : '?';
  return out;
}

// Whether the code page holds every character of the text (Latin-1 here, as ToAnsi).
inline bool FitsAnsi(std::wstring_view text) {
  for (wchar_t c : text) {
    if (c < 0 || c > 0xFF) return false;
  }
  return true;
}

template <class Text>
Text FoldAscii(Text text) {
  for (auto& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<typename Text::value_type>(c - 'a' + 'A');
  }
  return text;
}

inline std::wstring AsciiUpper(std::wstring_view text) { return FoldAscii(std::wstring(text)); }
inline std::string AsciiUpper(std::string_view text) { return FoldAscii(std::string(text)); }

inline std::wstring UnicodeUpper(std::wstring_view text) {
  std::wstring upper(text);
  if (!upper.empty()) CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  return upper;
}

}  // namespace platform
