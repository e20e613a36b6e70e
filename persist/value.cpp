#include "persist/value.h"

#include <cstddef>

namespace persist {

std::string ValueKindName(std::uint8_t kind) {
  switch (static_cast<ValueKind>(kind)) {
    case ValueKind::kNull: return "end of list";
    case ValueKind::kList: return "list";
    case ValueKind::kInt8: return "8-bit integer";
    case ValueKind::kInt16: return "16-bit integer";
    case ValueKind::kInt32: return "32-bit integer";
    case ValueKind::kExtended: return "floating-point number";
    case ValueKind::kString: return "string";
    case ValueKind::kIdent: return "identifier";
    case ValueKind::kFalse: return "false";
    case ValueKind::kTrue: return "true";
    case ValueKind::kBinary: return "binary";
    case ValueKind::kSet: return "set";
    case ValueKind::kLString: return "long string";
    case ValueKind::kNil: return "nil";
    case ValueKind::kCollection: return "collection";
    case ValueKind::kWString: return "wide string";
    case ValueKind::kInt64: return "64-bit integer";
    case ValueKind::kUtf8String: return "UTF-8 string";
  }
  return "kind " + std::to_string(kind);
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::optional<std::int64_t> EnumTable::ValueOf(std::string_view identifier) const {
  for (const auto& [name, value] : members_) {
    if (SameName(name, identifier)) return value;
  }
  return std::nullopt;
}

const std::string* EnumTable::NameOf(std::int64_t value) const {
  for (const auto& member : members_) {
    if (member.second == value) return &member.first;
  }
  return nullptr;
}

const std::string& MethodRef::name() const {
  static const std::string kNone;
  return method_ != nullptr ? method_->name : kNone;
}

TextConverter Latin1Converter() {
  TextConverter c;
  c.widen = [](std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char ch : text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(ch)));
    return out;
  };
  c.narrow = [](std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t ch : text) out.push_back(ch < 0x100 ? static_cast<char>(ch) : '?');
    return out;
  };
  return c;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    int length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07;
      minimum = 0x10000;
    }
    bool valid = length > 0 && i + length <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (next & 0x3F);
    }
    if (valid && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) valid = false;
    if (!valid) {
      out.push_back(u'\xFFFD');
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;  // a lone surrogate
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

}  // namespace persist
