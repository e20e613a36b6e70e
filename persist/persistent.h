// The base of every object with published properties: components and collection items.
#pragma once

#include <memory>

namespace persist {

class ClassInfo;

class Persistent {
 public:
  Persistent() = default;
  Persistent(const Persistent&) = delete;
  Persistent& operator=(const Persistent&) = delete;
  virtual ~Persistent() = default;

  // The class's published description; each class answers its own StaticClass().
  virtual const ClassInfo& class_info() const = 0;
  // The object above this one: a component's owner, an item's collection owner.
  virtual Persistent* persistent_owner() const { return nullptr; }

  // Expires when the object is destroyed; lets the reader drop a pending reference fix-up
  // whose object went away during the read.
  std::weak_ptr<const char> lifetime() const { return alive_; }

 private:
  std::shared_ptr<const char> alive_ = std::make_shared<const char>('\0');
};

}  // namespace persist
