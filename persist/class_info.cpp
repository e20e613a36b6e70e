#include "persist/class_info.h"

#include "persist/component.h"

namespace persist {

bool ClassInfo::InheritsFrom(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c != nullptr; c = c->base_) {
    if (c == &other) return true;
  }
  return false;
}

const PropertyInfo* ClassInfo::FindProperty(std::string_view name) const {
  for (const ClassInfo* c = this; c != nullptr; c = c->base_) {
    for (const PropertyInfo& p : c->properties_) {
      if (SameName(p.name, name)) return &p;
    }
  }
  return nullptr;
}

const StreamProperty* ClassInfo::FindStreamProperty(std::string_view name) const {
  for (const ClassInfo* c = this; c != nullptr; c = c->base_) {
    for (const StreamProperty& p : c->stream_properties_) {
      if (SameName(p.name, name)) return &p;
    }
  }
  return nullptr;
}

const Method* ClassInfo::FindMethod(std::string_view name) const {
  for (const ClassInfo* c = this; c != nullptr; c = c->base_) {
    for (const Method& m : c->methods_) {
      if (SameName(m.name, name)) return &m;
    }
  }
  return nullptr;
}

std::vector<const PropertyInfo*> ClassInfo::AllProperties() const {
  std::vector<const PropertyInfo*> result = base_ != nullptr ? base_->AllProperties() : std::vector<const PropertyInfo*>();
  for (const PropertyInfo& p : properties_) result.push_back(&p);
  return result;
}

std::vector<const StreamProperty*> ClassInfo::AllStreamProperties() const {
  std::vector<const StreamProperty*> result =
      base_ != nullptr ? base_->AllStreamProperties() : std::vector<const StreamProperty*>();
  for (const StreamProperty& p : stream_properties_) result.push_back(&p);
  return result;
}

std::unique_ptr<Component> ClassInfo::Create(Component* owner) const {
  if (!factory_) throw Error("class " + name_ + " cannot be created from a stored form");
  return factory_(owner);
}

void ClassInfo::AddProperty(PropertyInfo property) {
  if (FindProperty(property.name) != nullptr) throw Error("class " + name_ + " already has a property " + property.name);
  properties_.push_back(std::move(property));
}

void ClassInfo::AddStreamProperty(StreamProperty property) {
  if (FindStreamProperty(property.name) != nullptr) {
    throw Error("class " + name_ + " already has a stream property " + property.name);
  }
  stream_properties_.push_back(std::move(property));
}

void ClassInfo::AddMethod(Method method) {
  for (const Method& m : methods_) {
    if (SameName(m.name, method.name)) throw Error("class " + name_ + " already has a method " + method.name);
  }
  methods_.push_back(std::move(method));
}

void ClassRegistry::Register(const ClassInfo& info) {
  if (!info.creatable()) throw Error("class " + info.name() + " is not creatable");
  const ClassInfo* existing = Find(info.name());
  if (existing == &info) return;
  if (existing != nullptr) throw Error("another class named " + info.name() + " is registered");
  classes_.push_back(&info);
}

const ClassInfo* ClassRegistry::Find(std::string_view name) const {
  for (const ClassInfo* c : classes_) {
    if (SameName(c->name(), name)) return c;
  }
  return nullptr;
}

}  // namespace persist
