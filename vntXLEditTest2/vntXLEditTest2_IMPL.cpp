#include "vntXLEditTest2_IMPL.h"

#include "com/server/module.h"

TAddInModule::TAddInModule(persist::Component* owner) : TvntCOMAddInModule(owner) { LoadStoredForm(); }

const persist::ClassInfo& TAddInModule::StaticClass() {
  static const persist::ClassInfo info =
      persist::ClassBuilder<TAddInModule>("TAddInModule", &vnt::TvntCOMAddInModule::StaticClass())
          .Method("CmdBarControls0Change", &TAddInModule::CmdBarControls0Change)
          .Method("CmdBarControls1Change", &TAddInModule::CmdBarControls1Change)
          .Build();
  return info;
}

void TAddInModule::CmdBarControls0Change(vnt::TvntCommandBarEdit& sender) {
  ShowMessage(L"OnChange 1. Value = " + sender.Text());
}

void TAddInModule::CmdBarControls1Change(vnt::TvntCommandBarEdit& sender) {
  ShowMessage(L"OnChange 2. Value = " + sender.Text());
}

// Loading the library makes the add-in's factory.
const auto& factory = com::AddFactory<vnt::TvntFactory>(com::ServerModule::Get(), com::CreatorOf<TVNT_XLEditTest2>(),
                                                        CLSID_VNT_XLEditTest2, vnt::ModuleClassOf<TAddInModule>());
