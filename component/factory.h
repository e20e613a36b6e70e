// The class factory of a component add-in: the add-in class, its class identifier, and the
// module class each connection instantiates.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "com/server/class_factory.h"
#include "office/hosts.h"

namespace vnt {

class TvntCOMAddInModule;

class TvntFactory : public com::ClassFactory {
 public:
  // Makes a module of the add-in's module class with no owner; its constructor loads the
  // class's stored form.
  using ModuleClass = std::function<std::unique_ptr<TvntCOMAddInModule>()>;

  // Registers the add-in class for multiple instances and the apartment threading model.
  TvntFactory(com::ServerModule& server, Creator add_in_class, const CLSID& clsid, ModuleClass module_class);

  std::unique_ptr<TvntCOMAddInModule> CreateModule() const;
  // The add-in's key under HKEY_CURRENT_USER for a host.
  std::wstring AddInKey(office::TvntOfficeHostApp kind) const;

 private:
  ModuleClass module_class_;
};

// The module class of T, a TvntCOMAddInModule descendant constructible from its owner.
template <class T>
TvntFactory::ModuleClass ModuleClassOf() {
  return [] { return std::unique_ptr<TvntCOMAddInModule>(std::make_unique<T>(nullptr)); };
}

}  // namespace vnt
