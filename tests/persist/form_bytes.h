// Builds stored-form bytes by hand, independently of the writer, for exact comparisons and
// for corrupt input.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace test {

class FormBytes {
 public:
  // Raw bytes.
  FormBytes& Raw(std::initializer_list<int> bytes) {
    for (int b : bytes) bytes_.push_back(static_cast<std::uint8_t>(b));
    return *this;
  }
  FormBytes& Raw(std::string_view text) {
    for (char c : text) bytes_.push_back(static_cast<std::uint8_t>(c));
    return *this;
  }
  // A length byte and the text: class, object and property names.
  FormBytes& Name(std::string_view text) {
    bytes_.push_back(static_cast<std::uint8_t>(text.size()));
    return Raw(text);
  }
  // A short string value (kind 6).
  FormBytes& Str(std::string_view text) { return Raw({6}).Name(text); }
  // An identifier value (kind 7).
  FormBytes& Ident(std::string_view text) { return Raw({7}).Name(text); }
  FormBytes& LE32(std::uint32_t v) {
    return Raw({static_cast<int>(v & 0xFF), static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v >> 16 & 0xFF),
                static_cast<int>(v >> 24)});
  }
  // Signature and the header of the root object.
  FormBytes& Start(std::string_view class_name, std::string_view name) { return Raw("TPF0").Name(class_name).Name(name); }
  FormBytes& End() { return Raw({0}); }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace test
