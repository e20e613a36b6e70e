// The value kinds of the binary stored form and the values published properties hold.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "persist/error.h"

namespace persist {

class Persistent;
class Component;
class ClassInfo;

// The byte in front of every value of the stored form.
enum class ValueKind : std::uint8_t {
  kNull = 0,  // end of a list
  kList = 1,
  kInt8 = 2,
  kInt16 = 3,
  kInt32 = 4,
  kExtended = 5,  // not produced or accepted: no property type holds it
  kString = 6,
  kIdent = 7,
  kFalse = 8,
  kTrue = 9,
  kBinary = 10,
  kSet = 11,
  kLString = 12,
  kNil = 13,
  kCollection = 14,
  kWString = 18,
  kInt64 = 19,
  kUtf8String = 20,
};

// A readable name of a kind byte for error messages ("32-bit integer", "kind 99").
std::string ValueKindName(std::uint8_t kind);

using Binary = std::vector<std::uint8_t>;

// Identifier <-> value table of an enumeration; lookups by identifier ignore ASCII case.
class EnumTable {
 public:
  EnumTable(std::initializer_list<std::pair<std::string, std::int64_t>> members) : members_(members) {}

  std::optional<std::int64_t> ValueOf(std::string_view identifier) const;
  // The identifier of value, or nullptr when no member has it.
  const std::string* NameOf(std::int64_t value) const;
  const std::vector<std::pair<std::string, std::int64_t>>& members() const { return members_; }

 private:
  std::vector<std::pair<std::string, std::int64_t>> members_;
};

// A published handler of a class: its name and a callable std::function<void(Persistent&,
// Args...)> that runs it on an instance of the class.
struct Method {
  std::string name;
  std::any callable;
  // Set for a handler that takes the sender as its own class: the class the sender must be.
  const ClassInfo* sender_class = nullptr;
};

// An event handler as a property holds it: which published method, on which object (the
// module whose form bound it). Empty when no handler is assigned.
class MethodRef {
 public:
  MethodRef() = default;
  MethodRef(const Method& method, Persistent& target) : method_(&method), target_(&target) {}

  bool empty() const { return method_ == nullptr; }
  explicit operator bool() const { return !empty(); }
  // The handler's method name; empty when no handler is assigned.
  const std::string& name() const;
  const Method* method() const { return method_; }
  Persistent* target() const { return target_; }

  // Runs the handler. Args are the handler's parameter types exactly as it was published
  // with (for example Call<Component&>(sender)). Throws Error when empty or when the
  // handler takes other parameters.
  template <class... Args, class... Actual>
  void Call(Actual&&... args) const {
    using Fn = std::function<void(Persistent&, Args...)>;
    if (method_ == nullptr) throw Error("no handler is assigned");
    const Fn* fn = std::any_cast<Fn>(&method_->callable);
    if (fn == nullptr) throw Error("handler '" + method_->name + "' takes other parameters");
    (*fn)(*target_, std::forward<Actual>(args)...);
  }

  friend bool operator==(const MethodRef& a, const MethodRef& b) {
    return a.method_ == b.method_ && a.target_ == b.target_;
  }

 private:
  const Method* method_ = nullptr;
  Persistent* target_ = nullptr;
};

// The value of a property as the reader and writer handle it. Integers and enumerations are
// held as int64_t (an enumeration by its member's value), sets as the bits of their member
// values, component references as pointers.
using Value = std::variant<std::monostate, std::int64_t, bool, std::string, std::u16string, Binary, std::uint64_t,
                           MethodRef, Component*>;

// Conversion between the stream's 8-bit text (the system code page) and UTF-16. The layer
// above supplies the system's conversion; the default maps bytes to the first 256 code
// points and anything else to '?', which keeps ASCII exact.
struct TextConverter {
  std::function<std::u16string(std::string_view)> widen;
  std::function<std::string(std::u16string_view)> narrow;
};
TextConverter Latin1Converter();

// UTF-8 <-> UTF-16 (an invalid sequence becomes U+FFFD).
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// ASCII case-insensitive comparison, the rule for class, property, method and member names.
bool SameName(std::string_view a, std::string_view b);

}  // namespace persist
