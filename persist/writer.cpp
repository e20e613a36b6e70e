#include "persist/writer.h"

#include <limits>

#include "persist/reader.h"

namespace persist {

namespace {

bool IsAscii(std::u16string_view text) {
  for (char16_t c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

Writer::Writer(TextConverter text) : text_(std::move(text)) {}

void Writer::WriteRoot(const Component& root) {
  root_ = &root;
  out_.insert(out_.end(), kSignature.begin(), kSignature.end());
  WriteObject(root);
  root_ = nullptr;
}

void Writer::WriteObject(const Component& component) {
  // A header byte of 0xF0 or more is read as flags: a class name that long is preceded by
  // the flags byte with no flag set, so that its length byte is read as a length.
  constexpr std::uint8_t kNoFlags = 0xF0;
  const std::size_t class_length = component.class_name().size();
  if (class_length >= kNoFlags && class_length <= 255) out_.push_back(kNoFlags);
  WriteShortText(component.class_name(), "class name");
  WriteShortText(component.name(), "component name");
  WriteProperties(component);
  WriteListEnd();
  for (std::size_t i = 0; i < component.component_count(); ++i) WriteObject(component.component(i));
  WriteListEnd();
}

void Writer::WriteProperties(const Persistent& object) { WritePropertiesPrefixed(object, std::string()); }

void Writer::WritePropertiesPrefixed(const Persistent& object, const std::string& prefix) {
  const ClassInfo& info = object.class_info();
  for (const PropertyInfo* property : info.AllProperties()) {
    if (!property->stored) continue;
    switch (property->type) {
      case PropertyType::kObject:
        WritePropertiesPrefixed(property->const_object(object), prefix + property->name + ".");
        continue;
      case PropertyType::kCollection: {
        const Collection& collection = property->const_collection(object);
        if (collection.empty()) continue;
        WritePropertyName(prefix + property->name);
        WriteCollection(collection);
        continue;
      }
      default: {
        const Value value = property->get(object);
        if (property->default_value && value == *property->default_value) continue;
        WritePropertyName(prefix + property->name);
        WriteValue(*property, value);
      }
    }
  }
  for (const StreamProperty* stream : info.AllStreamProperties()) {
    if (stream->has_data && !stream->has_data(object)) continue;
    WritePropertyName(prefix + stream->name);
    stream->write(object, *this);
  }
}

void Writer::WriteValue(const PropertyInfo& property, const Value& value) {
  switch (property.type) {
    case PropertyType::kInt32:
    case PropertyType::kInt64:
      WriteInteger(std::get<std::int64_t>(value));
      return;
    case PropertyType::kBoolean:
      WriteBoolean(std::get<bool>(value));
      return;
    case PropertyType::kEnumeration: {
      const std::string* name = property.enumeration->NameOf(std::get<std::int64_t>(value));
      if (name == nullptr) {
        throw Error("property " + property.name + " holds " + std::to_string(std::get<std::int64_t>(value)) +
                    ", no member of its enumeration");
      }
      WriteIdent(*name);
      return;
    }
    case PropertyType::kSet: {
      std::uint64_t bits = std::get<std::uint64_t>(value);
      std::vector<std::string> members;
      for (const auto& [name, member] : property.enumeration->members()) {
        if (member < 0 || member > 63 || (bits & std::uint64_t{1} << member) == 0) continue;
        members.push_back(name);
        bits &= ~(std::uint64_t{1} << member);
      }
      if (bits != 0) throw Error("property " + property.name + " holds a set member its enumeration lacks");
      WriteSet(members);
      return;
    }
    case PropertyType::kString:
      WriteString(std::get<std::string>(value));
      return;
    case PropertyType::kWideString: {
      // ASCII reads back the same through any code page, so it goes as 8-bit text.
      const std::u16string& text = std::get<std::u16string>(value);
      if (IsAscii(text)) {
        WriteString(text_.narrow(text));
      } else {
        WriteWideString(text);
      }
      return;
    }
    case PropertyType::kBinary:
      WriteBinary(std::get<Binary>(value));
      return;
    case PropertyType::kMethod: {
      const MethodRef& method = std::get<MethodRef>(value);
      if (method.empty()) {
        WriteNil();
      } else {
        WriteIdent(method.name());
      }
      return;
    }
    case PropertyType::kComponentRef: {
      const Component* target = std::get<Component*>(value);
      if (target == nullptr) {
        WriteNil();
      } else {
        WriteIdent(root_ != nullptr ? ReferenceName(*root_, *target) : target->name());
      }
      return;
    }
    case PropertyType::kCollection:
    case PropertyType::kObject:
      break;
  }
  throw Error("property " + property.name + " has no single value to write");
}

void Writer::WriteCollection(const Collection& collection) {
  WriteKind(ValueKind::kCollection);
  for (std::size_t i = 0; i < collection.size(); ++i) {
    WriteListBegin();
    WriteProperties(collection.item(i));
    WriteListEnd();
  }
  WriteListEnd();
}

void Writer::WritePropertyName(std::string_view name) { WriteShortText(name, "property name"); }

void Writer::WriteListBegin() { WriteKind(ValueKind::kList); }

void Writer::WriteListEnd() { WriteKind(ValueKind::kNull); }

void Writer::WriteInteger(std::int64_t value) {
  if (value >= std::numeric_limits<std::int8_t>::min() && value <= std::numeric_limits<std::int8_t>::max()) {
    WriteKind(ValueKind::kInt8);
    WriteLE(static_cast<std::uint64_t>(value), 1);
  } else if (value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max()) {
    WriteKind(ValueKind::kInt16);
    WriteLE(static_cast<std::uint64_t>(value), 2);
  } else if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
    WriteKind(ValueKind::kInt32);
    WriteLE(static_cast<std::uint64_t>(value), 4);
  } else {
    WriteKind(ValueKind::kInt64);
    WriteLE(static_cast<std::uint64_t>(value), 8);
  }
}

void Writer::WriteBoolean(bool value) { WriteKind(value ? ValueKind::kTrue : ValueKind::kFalse); }

void Writer::WriteString(std::string_view text) {
  if (text.size() <= 255) {
    WriteKind(ValueKind::kString);
    out_.push_back(static_cast<std::uint8_t>(text.size()));
  } else {
    WriteKind(ValueKind::kLString);
    WriteCount(text.size());
  }
  out_.insert(out_.end(), text.begin(), text.end());
}

void Writer::WriteWideString(std::u16string_view text) {
  WriteKind(ValueKind::kWString);
  WriteCount(text.size());
  for (char16_t unit : text) WriteLE(unit, 2);
}

void Writer::WriteUtf8String(std::string_view text) {
  WriteKind(ValueKind::kUtf8String);
  WriteCount(text.size());
  out_.insert(out_.end(), text.begin(), text.end());
}

void Writer::WriteIdent(std::string_view identifier) {
  WriteKind(ValueKind::kIdent);
  WriteShortText(identifier, "identifier");
}

void Writer::WriteBinary(std::span<const std::uint8_t> bytes) {
  WriteKind(ValueKind::kBinary);
  WriteCount(bytes.size());
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void Writer::WriteNil() { WriteKind(ValueKind::kNil); }

void Writer::WriteSet(const std::vector<std::string>& identifiers) {
  WriteKind(ValueKind::kSet);
  for (const std::string& identifier : identifiers) {
    if (identifier.empty()) throw Error("a set member without a name");
    WriteShortText(identifier, "set member");
  }
  out_.push_back(0);
}

void Writer::WriteShortText(std::string_view text, const char* what) {
  if (text.size() > 255) throw Error(std::string(what) + " longer than 255 bytes: " + std::string(text.substr(0, 40)) + "...");
  out_.push_back(static_cast<std::uint8_t>(text.size()));
  out_.insert(out_.end(), text.begin(), text.end());
}

void Writer::WriteLE(std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void Writer::WriteCount(std::size_t count) {
  if (count > std::numeric_limits<std::int32_t>::max()) throw Error("a value too large for the stored form");
  WriteLE(count, 4);
}

}  // namespace persist
