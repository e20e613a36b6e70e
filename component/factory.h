// The class factory of a component add-in: the add-in class, its class identifier, and the
// module class each connection instantiates; and the add-in's registrar, which makes the
// add-in known to every supported Office host installed and, on unregistration, takes its
// bars and controls out of those hosts before it removes what registration wrote.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "com/server/class_factory.h"
#include "office/hosts.h"
#include "platform/registry.h"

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

  // Registration (do_register) or unregistration for every supported host, after asking the
  // user to close running hosts when the module's DisplayAlerts says so. Raises on any
  // failure; what was written before it stays.
  void UpdateRegistry(bool do_register) override;
  // Writes the add-in key of every supported, installed host, and Excel's automation add-in
  // entry when the module asks for one.
  void RegisterAddIn();
  // Deletes those keys, with their subkeys, and Excel's entry.
  void UnregisterAddIn();
  // Removes the add-in's bars and controls, designed and recorded, from every supported,
  // installed host; raises 31103 when a host cannot be cleaned.
  void UninstallControls();
  // Asks the user to close the running instances of hosts; raises 31105 when the user cancels.
  void CheckRunningHosts(const std::wstring& add_in_name, office::TvntHostAppSet hosts);
  bool IsHostInstalled(office::TvntOfficeHostApp kind) const;
  // The host's major version from its CurVer, 9 when it cannot be read.
  int GetHostVersion(office::TvntOfficeHostApp kind) const;
  // Adds or removes Excel's "OPEN" entry for the add-in, through registry.
  void RegisterXLAutomationAddIn(platform::Registry& registry);
  void UnregisterXLAutomationAddIn(platform::Registry& registry);

 private:
  ModuleClass module_class_;
};

// The module class of T, a TvntCOMAddInModule descendant constructible from its owner.
template <class T>
TvntFactory::ModuleClass ModuleClassOf() {
  return [] { return std::unique_ptr<TvntCOMAddInModule>(std::make_unique<T>(nullptr)); };
}

}  // namespace vnt
