#include "com/guid.h"

#include <objbase.h>

#include "com/error.h"

namespace com {
namespace {

constexpr size_t kTextLength = 38;  // "{" 32 digits, 4 dashes "}"

bool IsDashPlace(size_t index) noexcept { return index == 9 || index == 14 || index == 19 || index == 24; }

int HexValue(wchar_t c) noexcept {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

void AppendHex(std::wstring& out, unsigned long value, int digits) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

}  // namespace

std::wstring GuidToString(const GUID& guid) {
  std::wstring text;
  text.reserve(kTextLength);
  text += L'{';
  AppendHex(text, guid.Data1, 8);
  text += L'-';
  AppendHex(text, guid.Data2, 4);
  text += L'-';
  AppendHex(text, guid.Data3, 4);
  text += L'-';
  for (int i = 0; i < 8; ++i) {
    if (i == 2) text += L'-';
    AppendHex(text, guid.Data4[i], 2);
  }
  text += L'}';
  return text;
}

std::optional<GUID> TryParseGuid(std::wstring_view text) {
  if (text.size() != kTextLength || text.front() != L'{' || text.back() != L'}') return std::nullopt;
  // The 32 digits in written order; the GUID's fields are read from them big-endian.
  unsigned char bytes[16] = {};
  size_t nibble = 0;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (IsDashPlace(i)) {
      if (text[i] != L'-') return std::nullopt;
      continue;
    }
    const int digit = HexValue(text[i]);
    if (digit < 0) return std::nullopt;
    bytes[nibble / 2] = static_cast<unsigned char>(bytes[nibble / 2] << 4 | digit);
    ++nibble;
  }
  GUID guid{};
  guid.Data1 = static_cast<unsigned long>(bytes[0]) << 24 | static_cast<unsigned long>(bytes[1]) << 16 |
               static_cast<unsigned long>(bytes[2]) << 8 | bytes[3];
  guid.Data2 = static_cast<unsigned short>(bytes[4] << 8 | bytes[5]);
  guid.Data3 = static_cast<unsigned short>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
  return guid;
}

GUID ParseGuid(std::wstring_view text) {
  if (std::optional<GUID> guid = TryParseGuid(text)) return *guid;
  throw Error(L"\"" + std::wstring(text) + L"\" is not a GUID of the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
              E_INVALIDARG);
}

GUID NewGuid() {
  GUID guid{};
  const HRESULT hr = CoCreateGuid(&guid);
  if (FAILED(hr)) throw Error(L"Could not make a new GUID: " + HresultText(hr), hr);
  return guid;
}

}  // namespace com
