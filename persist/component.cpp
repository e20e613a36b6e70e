#include "persist/component.h"

#include <algorithm>

#include "persist/reader.h"
#include "persist/writer.h"

namespace persist {

Component::Component(Component* owner) : owner_(owner), designing_(owner != nullptr && owner->designing()) {}

Component::~Component() { DestroyComponents(); }

const ClassInfo& Component::StaticClass() {
  // The designer's position entries, written for a component the designer has placed.
  static const ClassInfo info =
      ClassBuilder<Component>("Component", nullptr)
          .Stream(
              "Left", [](Component& c, Reader& r) { c.design_left_ = r.ReadInt32(); },
              [](const Component& c, Writer& w) { w.WriteInteger(c.design_left_); },
              [](const Component& c) { return c.design_left_ != 0 || c.design_top_ != 0; })
          .Stream(
              "Top", [](Component& c, Reader& r) { c.design_top_ = r.ReadInt32(); },
              [](const Component& c, Writer& w) { w.WriteInteger(c.design_top_); },
              [](const Component& c) { return c.design_left_ != 0 || c.design_top_ != 0; })
          .Build();
  return info;
}

void Component::SetName(std::string name) {
  if (name == name_) return;
  if (owner_ != nullptr) owner_->CheckNameFree(name, this);
  name_ = std::move(name);
}

void Component::CheckNameFree(std::string_view name, const Component* except) const {
  if (name.empty()) return;
  for (const auto& c : components_) {
    if (c.get() != except && SameName(c->name_, name)) {
      throw Error("a component named " + std::string(name) + " already exists in " +
                  (name_.empty() ? class_name() : name_));
    }
  }
}

Component* Component::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (const auto& c : components_) {
    if (SameName(c->name_, name)) return c.get();
  }
  return nullptr;
}

Component& Component::InsertComponent(std::unique_ptr<Component> component) {
  if (component == nullptr) throw Error("no component to insert");
  if (component->owner_ != nullptr && component->owner_ != this) {
    throw Error("component " + component->name_ + " belongs to another owner");
  }
  CheckNameFree(component->name_, nullptr);
  component->owner_ = this;
  component->SetDesigning(designing_);
  components_.push_back(std::move(component));
  return *components_.back();
}

std::unique_ptr<Component> Component::RemoveComponent(Component& component) {
  const auto it = std::find_if(components_.begin(), components_.end(),
                               [&](const std::unique_ptr<Component>& c) { return c.get() == &component; });
  if (it == components_.end()) throw Error("component " + component.name_ + " is not owned by " + name_);
  std::unique_ptr<Component> removed = std::move(*it);
  components_.erase(it);
  removed->owner_ = nullptr;
  return removed;
}

void Component::DestroyComponents() {
  // One at a time from the end, so a component destroyed later still finds the earlier ones.
  while (!components_.empty()) {
    std::unique_ptr<Component> last = std::move(components_.back());
    components_.pop_back();
    last.reset();
  }
}

void Component::SetDesigning(bool designing) {
  designing_ = designing;
  for (const auto& c : components_) c->SetDesigning(designing);
}

std::string ReferenceName(const Component& root, const Component& component) {
  std::string name;
  for (const Component* c = &component; c != &root; c = c->owner()) {
    if (c == nullptr) throw Error("component " + component.name() + " is not owned by " + root.name());
    name = name.empty() ? c->name() : c->name() + "." + name;
  }
  return name.empty() ? root.name() : name;
}

Component* ResolveReference(Component& root, std::string_view name) {
  if (SameName(name, root.name()) && !name.empty()) return &root;
  Component* current = &root;
  while (current != nullptr) {
    const std::size_t dot = name.find('.');
    current = current->FindComponent(name.substr(0, dot));
    if (dot == std::string_view::npos) return current;
    name.remove_prefix(dot + 1);
  }
  return nullptr;
}

}  // namespace persist
