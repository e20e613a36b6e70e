#include "persist/reader.h"

#include <limits>
#include <utility>

namespace persist {

namespace {

bool IsInteger(ValueKind kind) {
  return kind == ValueKind::kInt8 || kind == ValueKind::kInt16 || kind == ValueKind::kInt32 ||
         kind == ValueKind::kInt64;
}

std::string Quoted(std::string_view text) { return std::string("'").append(text).append("'"); }

}  // namespace

// A component reference waiting for the whole form: its target may come later.
struct Reader::Fixup {
  std::weak_ptr<const char> alive;
  Persistent* object;
  const PropertyInfo* property;
  std::string name;
  std::size_t offset;
  std::vector<std::string> path;
};

// A component the read created or filled, and whether it is still there.
struct Reader::LoadedComponent {
  std::weak_ptr<const char> alive;
  Component* component;
};

class Reader::PathScope {
 public:
  PathScope(Reader& reader, std::string segment) : reader_(reader) { reader_.path_.push_back(std::move(segment)); }
  PathScope(const PathScope&) = delete;
  PathScope& operator=(const PathScope&) = delete;
  ~PathScope() { reader_.path_.pop_back(); }

 private:
  Reader& reader_;
};

class Reader::DepthScope {
 public:
  explicit DepthScope(Reader& reader) : reader_(reader) {
    if (++reader_.depth_ > kMaxDepth) {
      --reader_.depth_;
      reader_.Fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    }
  }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;
  ~DepthScope() { --reader_.depth_; }

 private:
  Reader& reader_;
};

Reader::Reader(std::span<const std::uint8_t> data, const ClassRegistry& classes, TextConverter text)
    : data_(data), classes_(classes), text_(std::move(text)) {}

Reader::~Reader() = default;

void Reader::Fail(const std::string& what) const {
  std::string message = "stored form: " + what + " (at byte " + std::to_string(pos_);
  if (!path_.empty()) {
    message += ", in ";
    for (std::size_t i = 0; i < path_.size(); ++i) {
      if (i > 0 && (path_[i].empty() || path_[i][0] != '[')) message += '.';
      message += path_[i];
    }
  }
  throw Error(message + ")");
}

std::uint8_t Reader::PeekByte() const {
  if (pos_ >= data_.size()) Fail("unexpected end of the stream");
  return data_[pos_];
}

std::uint8_t Reader::ReadByte() {
  const std::uint8_t b = PeekByte();
  ++pos_;
  return b;
}

const std::uint8_t* Reader::Take(std::size_t count) {
  if (count > data_.size() - pos_) {
    Fail("unexpected end of the stream: " + std::to_string(count) + " bytes needed, " +
         std::to_string(data_.size() - pos_) + " left");
  }
  const std::uint8_t* bytes = data_.data() + pos_;
  pos_ += count;
  return bytes;
}

// A 32-bit count of what follows; checked against the bytes left by the caller's Take, so
// a corrupt count never sizes an allocation.
std::uint32_t Reader::ReadCount() {
  const std::uint8_t* b = Take(4);
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

std::string Reader::ReadShortText() {
  const std::uint8_t length = ReadByte();
  const std::uint8_t* text = Take(length);
  return std::string(reinterpret_cast<const char*>(text), length);
}

ValueKind Reader::NextValueKind() const { return static_cast<ValueKind>(PeekByte()); }

ValueKind Reader::ReadValueKind() { return static_cast<ValueKind>(ReadByte()); }

bool Reader::EndOfList() const { return PeekByte() == 0; }

void Reader::WrongKind(ValueKind found, const char* expected) {
  --pos_;  // point at the kind byte itself
  Fail(std::string(expected) + " expected, found " + ValueKindName(static_cast<std::uint8_t>(found)));
}

void Reader::Expect(ValueKind expected, const char* what) {
  const ValueKind kind = ReadValueKind();
  if (kind != expected) WrongKind(kind, what);
}

void Reader::ReadListBegin() { Expect(ValueKind::kList, "list start"); }

void Reader::ReadListEnd() { Expect(ValueKind::kNull, "end of list"); }

std::int64_t Reader::ReadInteger() {
  const ValueKind kind = ReadValueKind();
  const std::uint8_t* b = nullptr;
  switch (kind) {
    case ValueKind::kInt8:
      return static_cast<std::int8_t>(*Take(1));
    case ValueKind::kInt16:
      b = Take(2);
      return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | b[1] << 8));
    case ValueKind::kInt32:
      return static_cast<std::int32_t>(ReadCount());
    case ValueKind::kInt64: {
      b = Take(8);
      std::uint64_t v = 0;
      for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
      return static_cast<std::int64_t>(v);
    }
    default:
      WrongKind(kind, "integer");
  }
}

std::int32_t Reader::ReadInt32() {
  const std::size_t start = pos_;
  const std::int64_t v = ReadInteger();
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    pos_ = start;
    Fail("integer " + std::to_string(v) + " does not fit in 32 bits");
  }
  return static_cast<std::int32_t>(v);
}

bool Reader::ReadBoolean() {
  const ValueKind kind = ReadValueKind();
  if (kind == ValueKind::kTrue) return true;
  if (kind == ValueKind::kFalse) return false;
  WrongKind(kind, "boolean");
}

std::string Reader::ReadTextOf(ValueKind kind) {
  std::uint32_t length = 0;
  if (kind == ValueKind::kString) {
    length = ReadByte();
  } else {
    length = ReadCount();
  }
  const std::uint8_t* text = Take(length);
  return std::string(reinterpret_cast<const char*>(text), length);
}

std::string Reader::ReadString() {
  const ValueKind kind = ReadValueKind();
  if (kind == ValueKind::kString || kind == ValueKind::kLString) return ReadTextOf(kind);
  if (kind == ValueKind::kUtf8String) return text_.narrow(Utf8ToUtf16(ReadTextOf(kind)));
  if (kind == ValueKind::kWString) {
    --pos_;
    return text_.narrow(ReadWideString());
  }
  WrongKind(kind, "string");
}

std::u16string Reader::ReadWideString() {
  const ValueKind kind = ReadValueKind();
  if (kind == ValueKind::kString || kind == ValueKind::kLString) return text_.widen(ReadTextOf(kind));
  if (kind == ValueKind::kUtf8String) return Utf8ToUtf16(ReadTextOf(kind));
  if (kind != ValueKind::kWString) WrongKind(kind, "string");
  const std::uint32_t units = ReadCount();
  if (units > (data_.size() - pos_) / 2) {
    Fail("unexpected end of the stream: " + std::to_string(units) + " UTF-16 units needed, " +
         std::to_string((data_.size() - pos_) / 2) + " left");
  }
  const std::uint8_t* b = Take(std::size_t{units} * 2);
  std::u16string text(units, u'\0');
  for (std::uint32_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(b[2 * i] | b[2 * i + 1] << 8);
  return text;
}

std::string Reader::ReadIdent() {
  const ValueKind kind = ReadValueKind();
  switch (kind) {
    case ValueKind::kIdent: return ReadShortText();
    // The classic forms of the literal identifiers.
    case ValueKind::kFalse: return "False";
    case ValueKind::kTrue: return "True";
    case ValueKind::kNil: return "nil";
    case ValueKind::kNull: return "Null";
    default: WrongKind(kind, "identifier");
  }
}

Binary Reader::ReadBinary() {
  Expect(ValueKind::kBinary, "binary");
  const std::uint32_t count = ReadCount();
  const std::uint8_t* bytes = Take(count);
  return Binary(bytes, bytes + count);
}

void Reader::ReadRoot(Component& root) {
  pos_ = 0;
  path_.clear();
  fixups_.clear();
  loaded_.clear();
  root_ = &root;
  const std::uint8_t* signature = Take(kSignature.size());
  if (std::string_view(reinterpret_cast<const char*>(signature), kSignature.size()) != kSignature) {
    pos_ = 0;
    Fail("not a stored form: the signature TPF0 is missing");
  }
  const std::size_t header_offset = pos_;
  std::string name;
  const std::string class_name = ReadObjectHeader(name);
  if (!SameName(class_name, root.class_name())) {
    pos_ = header_offset;
    Fail("the form is of class " + class_name + ", not " + root.class_name());
  }

  // Whatever this read creates goes again if it fails, and the root keeps its name; loading
  // ends either way.
  struct Transaction {
    Component& root;
    std::vector<LoadedComponent>& loaded;
    std::size_t first_new;
    std::string old_name;
    bool committed = false;
    ~Transaction() {
      for (const LoadedComponent& c : loaded) {
        if (!c.alive.expired()) c.component->SetLoading(false);
      }
      if (committed) return;
      while (root.component_count() > first_new) root.RemoveComponent(root.component(root.component_count() - 1));
      root.SetName(old_name);  // its own name before, so free among its owner's
    }
  } transaction{root, loaded_, root.component_count(), root.name()};

  PathScope path(*this, name.empty() ? root.class_name() : name);
  root.SetName(name);
  root.SetLoading(true);
  loaded_.push_back(LoadedComponent{root.lifetime(), &root});
  ReadObjectBody(root);
  ResolveFixups();
  transaction.committed = true;
  const std::vector<LoadedComponent> loaded = loaded_;
  for (const LoadedComponent& c : loaded) {
    if (!c.alive.expired()) c.component->Loaded();
  }
}

std::string Reader::ReadObjectHeader(std::string& name) {
  std::uint8_t first = PeekByte();
  if ((first & 0xF0) == 0xF0) {
    ++pos_;
    // Bit 1 of the flags: a child position follows.
    if ((first & 0x02) != 0) ReadInteger();
  }
  const std::size_t class_offset = pos_;
  std::string class_name = ReadShortText();
  if (class_name.empty()) {
    pos_ = class_offset;
    Fail("object without a class name");
  }
  name = ReadShortText();
  return class_name;
}

void Reader::ReadObjectBody(Component& component) {
  DepthScope depth(*this);
  ReadProperties(component);
  ReadListEnd();
  while (!EndOfList()) ReadChild(component);
  ReadListEnd();
}

void Reader::ReadChild(Component& owner) {
  const std::size_t header_offset = pos_;
  std::string name;
  const std::string class_name = ReadObjectHeader(name);
  PathScope path(*this, name.empty() ? "<" + class_name + ">" : name);
  const ClassInfo* info = classes_.Find(class_name);
  if (info == nullptr) {
    pos_ = header_offset;
    Fail("unknown class " + class_name);
  }
  if (owner.FindComponent(name) != nullptr) {
    pos_ = header_offset;
    Fail("a second component named " + name);
  }
  std::unique_ptr<Component> created = info->Create(&owner);
  created->SetName(name);
  created->SetLoading(true);
  Component& child = owner.InsertComponent(std::move(created));
  loaded_.push_back(LoadedComponent{child.lifetime(), &child});
  ReadObjectBody(child);
}

void Reader::ReadProperties(Persistent& object) {
  while (!EndOfList()) ReadProperty(object);
}

void Reader::ReadProperty(Persistent& object) {
  const std::size_t name_offset = pos_;
  const std::string name = ReadShortText();
  PathScope path(*this, name);
  // A dotted name reaches into nested objects: Font.Name.
  Persistent* target = &object;
  std::string_view rest = name;
  for (std::size_t dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
    const PropertyInfo* nested = target->class_info().FindProperty(rest.substr(0, dot));
    if (nested == nullptr || nested->type != PropertyType::kObject) {
      pos_ = name_offset;
      Fail("class " + target->class_info().name() + " has no object property " + Quoted(rest.substr(0, dot)));
    }
    target = &nested->object(*target);
    rest.remove_prefix(dot + 1);
  }
  const ClassInfo& info = target->class_info();
  if (const PropertyInfo* property = info.FindProperty(rest); property != nullptr && property->stored) {
    ReadValue(*target, *property);
  } else if (const StreamProperty* stream = info.FindStreamProperty(rest); stream != nullptr) {
    stream->read(*target, *this);
  } else {
    pos_ = name_offset;
    Fail("class " + info.name() + " has no property " + Quoted(rest));
  }
}

void Reader::ReadValue(Persistent& object, const PropertyInfo& property) {
  switch (property.type) {
    case PropertyType::kInt32:
      property.set(object, std::int64_t{ReadInt32()});
      return;
    case PropertyType::kInt64:
      property.set(object, ReadInteger());
      return;
    case PropertyType::kBoolean:
      property.set(object, ReadBoolean());
      return;
    case PropertyType::kEnumeration: {
      const std::size_t start = pos_;
      const std::string ident = ReadIdent();
      const std::optional<std::int64_t> value = property.enumeration->ValueOf(ident);
      if (!value) {
        pos_ = start;
        Fail(Quoted(ident) + " is no member of the property's enumeration");
      }
      property.set(object, *value);
      return;
    }
    case PropertyType::kSet:
      property.set(object, ReadSetOf(property));
      return;
    case PropertyType::kString:
      property.set(object, ReadString());
      return;
    case PropertyType::kWideString:
      property.set(object, ReadWideString());
      return;
    case PropertyType::kBinary:
      property.set(object, ReadBinary());
      return;
    case PropertyType::kMethod:
      property.set(object, ReadMethodRef(object, property));
      return;
    case PropertyType::kComponentRef:
      ReadReference(object, property);
      return;
    case PropertyType::kCollection:
      ReadCollection(property.collection(object));
      return;
    case PropertyType::kObject:
      Fail("an object property holds no value of its own; its properties are stored by dotted names");
  }
}

std::uint64_t Reader::ReadSetOf(const PropertyInfo& property) {
  Expect(ValueKind::kSet, "set");
  std::uint64_t bits = 0;
  for (;;) {
    const std::size_t start = pos_;
    const std::string ident = ReadShortText();
    if (ident.empty()) return bits;
    const std::optional<std::int64_t> value = property.enumeration->ValueOf(ident);
    if (!value || *value < 0 || *value > 63) {
      pos_ = start;
      Fail(Quoted(ident) + " is no member of the set's enumeration");
    }
    bits |= std::uint64_t{1} << *value;
  }
}

MethodRef Reader::ReadMethodRef(const Persistent& object, const PropertyInfo& property) {
  const std::size_t start = pos_;
  if (NextValueKind() == ValueKind::kNil) {
    ++pos_;
    return MethodRef();
  }
  const std::string name = ReadIdent();
  const Method* method = root_ != nullptr ? root_->class_info().FindMethod(name) : nullptr;
  if (method == nullptr) {
    pos_ = start;
    Fail("unknown method " + Quoted(name) + (root_ != nullptr ? " of class " + root_->class_name() : ""));
  }
  if (method->callable.type() != property.signature) {
    pos_ = start;
    Fail("method " + Quoted(name) + " takes other parameters than the event needs");
  }
  if (method->sender_class != nullptr && !object.class_info().InheritsFrom(*method->sender_class)) {
    pos_ = start;
    Fail("method " + Quoted(name) + " takes a " + method->sender_class->name() + ", not a " +
         object.class_info().name());
  }
  return MethodRef(*method, *root_);
}

void Reader::ReadReference(Persistent& object, const PropertyInfo& property) {
  const std::size_t start = pos_;
  if (NextValueKind() == ValueKind::kNil) {
    ++pos_;
    property.set(object, static_cast<Component*>(nullptr));
    return;
  }
  const std::string name = ReadIdent();
  fixups_.push_back(Fixup{object.lifetime(), &object, &property, name, start, path_});
}

void Reader::ResolveFixups() {
  for (const Fixup& f : fixups_) {
    if (f.alive.expired()) continue;  // the object went away later in the read
    pos_ = f.offset;
    path_ = f.path;
    Component* target = ResolveReference(*root_, f.name);
    if (target == nullptr) Fail("no component named " + Quoted(f.name));
    if (f.property->referenced_class != nullptr && !target->class_info().InheritsFrom(*f.property->referenced_class)) {
      Fail("component " + f.name + " is a " + target->class_name() + ", not a " + f.property->referenced_class->name());
    }
    f.property->set(*f.object, target);
  }
  fixups_.clear();
}

void Reader::ReadCollection(Collection& collection, const ItemMaker& make) {
  Expect(ValueKind::kCollection, "collection");
  UpdateScope update(collection);
  collection.Clear();
  for (std::size_t index = 0; !EndOfList(); ++index) {
    if (IsInteger(NextValueKind())) ReadInteger();  // an item's order number
    PathScope path(*this, std::string("[").append(std::to_string(index)).append("]"));
    DepthScope depth(*this);
    CollectionItem& item = make ? make(index) : collection.Add();
    ReadListBegin();
    ReadProperties(item);
    ReadListEnd();
  }
  ReadListEnd();
}

}  // namespace persist
