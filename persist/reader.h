// Reads the binary stored form into a root component (the module).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "persist/class_info.h"
#include "persist/collection.h"
#include "persist/component.h"
#include "persist/value.h"

namespace persist {

// The signature at the start of every stored form.
inline constexpr std::string_view kSignature = "TPF0";

class Reader {
 public:
  // Deeper nesting of objects and collection items than this is refused. Only what the read
  // creates counts, not the lists around it: the writer adds lists a form may leave out (an
  // empty collection), and what was read must write as a form that reads back.
  static constexpr int kMaxDepth = 64;
  // Makes the item for position index of a collection being read.
  using ItemMaker = std::function<CollectionItem&(std::size_t index)>;

  // data must outlive the reader; classes names the component classes a form may create.
  Reader(std::span<const std::uint8_t> data, const ClassRegistry& classes, TextConverter text = Latin1Converter());
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader();

  // Reads a whole form into root: its class must be the stream's class; the form's child
  // components are created and owned by root. On failure the components made so far are
  // destroyed and the error is rethrown (Error for a bad stream; a setter's own exception
  // as it was thrown).
  void ReadRoot(Component& root);

  // Building blocks for extra stream properties. Every read checks its bounds and its kind
  // and raises Error with the offset and property path.
  ValueKind NextValueKind() const;
  ValueKind ReadValueKind();
  // The next byte ends a list (or a property list).
  bool EndOfList() const;
  void ReadListBegin();
  void ReadListEnd();
  // Any integer kind (8, 16, 32 or 64 bits).
  std::int64_t ReadInteger();
  std::int32_t ReadInt32();
  bool ReadBoolean();
  // Any string kind, as 8-bit text.
  std::string ReadString();
  // Any string kind, as UTF-16.
  std::u16string ReadWideString();
  std::string ReadIdent();
  Binary ReadBinary();
  // Reads property entries into object up to (not including) the end of the list.
  void ReadProperties(Persistent& object);
  // Reads a collection value into collection, replacing its items; make chooses each item's
  // class (by default the collection's own Add).
  void ReadCollection(Collection& collection, const ItemMaker& make = nullptr);

  std::size_t offset() const { return pos_; }
  // Raises Error: what, the current offset and the property path.
  [[noreturn]] void Fail(const std::string& what) const;

 private:
  struct Fixup;
  struct LoadedComponent;
  class PathScope;
  class DepthScope;

  std::uint8_t ReadByte();
  std::uint8_t PeekByte() const;
  const std::uint8_t* Take(std::size_t count);
  std::uint32_t ReadCount();
  std::string ReadShortText();
  std::string ReadTextOf(ValueKind kind);
  void Expect(ValueKind expected, const char* what);
  [[noreturn]] void WrongKind(ValueKind found, const char* expected);

  std::string ReadObjectHeader(std::string& name);
  void ReadObjectBody(Component& component);
  void ReadChild(Component& owner);
  void ReadProperty(Persistent& object);
  void ReadValue(Persistent& object, const PropertyInfo& property);
  std::uint64_t ReadSetOf(const PropertyInfo& property);
  MethodRef ReadMethodRef(const Persistent& object, const PropertyInfo& property);
  void ReadReference(Persistent& object, const PropertyInfo& property);
  void ResolveFixups();

  std::span<const std::uint8_t> data_;
  const ClassRegistry& classes_;
  TextConverter text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::vector<std::string> path_;
  Component* root_ = nullptr;
  std::vector<LoadedComponent> loaded_;
  std::vector<Fixup> fixups_;
};

}  // namespace persist
