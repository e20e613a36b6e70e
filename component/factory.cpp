#include "component/factory.h"

#include "com/error.h"
#include "component/module.h"
#include "office/addin_keys.h"

namespace vnt {

TvntFactory::TvntFactory(com::ServerModule& server, Creator add_in_class, const CLSID& clsid, ModuleClass module_class)
    : ClassFactory(server, std::move(add_in_class), clsid, com::Instancing::Multiple, com::ThreadingModel::Apartment),
      module_class_(std::move(module_class)) {}

std::unique_ptr<TvntCOMAddInModule> TvntFactory::CreateModule() const {
  if (!module_class_) throw com::Error(L"The add-in has no module class.", E_UNEXPECTED);
  std::unique_ptr<TvntCOMAddInModule> module = module_class_();
  if (!module) throw com::Error(L"The add-in's module class made no module.", E_UNEXPECTED);
  return module;
}

std::wstring TvntFactory::AddInKey(office::TvntOfficeHostApp kind) const { return office::AddInKey(kind, ProgId()); }

}  // namespace vnt
