// Components: named objects that own the components they create.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "persist/class_info.h"
#include "persist/persistent.h"

namespace persist {

class Component : public Persistent {
 public:
  // Remembers the owner (and takes over its designer state) but does not enter the new
  // component in the owner's list: CreateComponent or InsertComponent does that.
  explicit Component(Component* owner);
  // Destroys the owned components, the last created first.
  ~Component() override;

  static const ClassInfo& StaticClass();
  const ClassInfo& class_info() const override { return StaticClass(); }
  const std::string& class_name() const { return class_info().name(); }
  Persistent* persistent_owner() const override { return owner_; }

  const std::string& name() const { return name_; }
  // Error when another component of the same owner has the name (ASCII case ignored).
  void SetName(std::string name);

  Component* owner() const { return owner_; }
  std::size_t component_count() const { return components_.size(); }
  Component& component(std::size_t index) const { return *components_.at(index); }
  // The owned component of that name, or nullptr.
  Component* FindComponent(std::string_view name) const;

  // Creates a T owned by this component (T's constructor gets this as the owner).
  template <class T, class... Args>
  T& CreateComponent(Args&&... args) {
    auto created = std::make_unique<T>(this, std::forward<Args>(args)...);
    T& result = *created;
    InsertComponent(std::move(created));
    return result;
  }
  // Takes ownership of component, appending it to the list. Error when it belongs to another
  // owner or its name is taken.
  Component& InsertComponent(std::unique_ptr<Component> component);
  // Gives up ownership of component (one of ours) and hands it to the caller.
  std::unique_ptr<Component> RemoveComponent(Component& component);
  // Destroys every owned component now, the last first (a derived destructor may want them
  // gone before its own members).
  void DestroyComponents();

  // In the designer: set and cleared by whoever loads the module for design, for the
  // component and everything it owns.
  bool designing() const { return designing_; }
  void SetDesigning(bool designing);
  // Being read from a stored form; the reader sets and clears it.
  bool loading() const { return loading_; }
  void SetLoading(bool loading) { loading_ = loading; }
  // Called once a whole form has been read, for every component the read created or filled.
  virtual void Loaded() {}

  // The designer's position of a non-visual component, streamed as Left and Top.
  std::int32_t design_left() const { return design_left_; }
  std::int32_t design_top() const { return design_top_; }
  void SetDesignPosition(std::int32_t left, std::int32_t top) {
    design_left_ = left;
    design_top_ = top;
  }

 private:
  void CheckNameFree(std::string_view name, const Component* except) const;

  Component* owner_;
  std::string name_;
  std::vector<std::unique_ptr<Component>> components_;
  bool designing_ = false;
  bool loading_ = false;
  std::int32_t design_left_ = 0;
  std::int32_t design_top_ = 0;
};

// The path of a component as a reference names it from root: "" for root itself, else the
// owner chain below root joined by '.'.
std::string ReferenceName(const Component& root, const Component& component);
// The component that name refers to from root (the inverse of ReferenceName; a single name
// may also be root's own name), or nullptr.
Component* ResolveReference(Component& root, std::string_view name);

}  // namespace persist
