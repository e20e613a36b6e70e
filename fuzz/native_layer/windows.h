// Native stand-in: the Win32 names codedriven/lookups.cpp and the stand-ins use, nothing more.
#pragma once

#include <cstdint>
#include <cwctype>

using DWORD = std::uint32_t;

struct GUID {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
};
using IID = GUID;

struct IUnknown {};
struct IDispatch : IUnknown {};

inline constexpr IID IID_IDispatch{0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Upper case in place, as the system does for wide text; native wide characters are code
// points, towupper is the nearest rule.
inline DWORD CharUpperBuffW(wchar_t* text, DWORD length) {
  for (DWORD i = 0; i < length; ++i) text[i] = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(text[i])));
  return length;
}
