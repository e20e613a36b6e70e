// Writes a root component (the module) as the binary stored form.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "persist/class_info.h"
#include "persist/collection.h"
#include "persist/component.h"
#include "persist/value.h"

namespace persist {

class Writer {
 public:
  explicit Writer(TextConverter text = Latin1Converter());

  // Appends the signature and root with its properties and owned components.
  void WriteRoot(const Component& root);
  const std::vector<std::uint8_t>& bytes() const { return out_; }

  // Building blocks for extra stream properties; each writes one value (the list marks are
  // parts of one).
  void WriteListBegin();
  void WriteListEnd();
  // In the smallest integer kind that holds value.
  void WriteInteger(std::int64_t value);
  void WriteBoolean(bool value);
  // 8-bit text: kind 6 up to 255 bytes, kind 12 beyond.
  void WriteString(std::string_view text);
  // Kind 18.
  void WriteWideString(std::u16string_view text);
  void WriteUtf8String(std::string_view text);
  void WriteIdent(std::string_view identifier);
  void WriteBinary(std::span<const std::uint8_t> bytes);
  void WriteNil();
  // Kind 11 with the identifiers and the empty one that ends it.
  void WriteSet(const std::vector<std::string>& identifiers);
  // Property entries of object: published properties that differ from their defaults, then
  // the extra stream properties; no end mark.
  void WriteProperties(const Persistent& object);
  // A collection value: each item's order-free properties in a list.
  void WriteCollection(const Collection& collection);
  // A property name entry (dotted names allowed).
  void WritePropertyName(std::string_view name);

 private:
  void WriteObject(const Component& component);
  void WritePropertiesPrefixed(const Persistent& object, const std::string& prefix);
  void WriteValue(const PropertyInfo& property, const Value& value);
  void WriteShortText(std::string_view text, const char* what);
  void WriteKind(ValueKind kind) { out_.push_back(static_cast<std::uint8_t>(kind)); }
  void WriteLE(std::uint64_t value, int bytes);
  void WriteCount(std::size_t count);

  TextConverter text_;
  const Component* root_ = nullptr;
  std::vector<std::uint8_t> out_;
};

}  // namespace persist
