#include "vntXLEditTest2_IMPL.h"

#include <windows.h>

#include "com/server/module.h"
#include "platform/dialogs.h"
#include "platform/text.h"

namespace {

// Shows "<prefix><text of the edit box>" as the host's 8-bit text would show it: a character
// the system's code page lacks becomes that code page's default character.
void ShowChange(const TAddInModule& module, persist::Persistent& sender, const std::wstring& prefix) {
  auto& edit = dynamic_cast<vnt::TvntCustomCommandBarComboBox&>(dynamic_cast<vnt::TvntCommandBarControl&>(sender));
  const std::string message = platform::ToAnsi(prefix + edit.Text());
  platform::CurrentDialogs().ShowMessageBox(platform::FromAnsi(message), platform::FromAnsi(module.AddInName()), MB_OK);
}

}  // namespace

TAddInModule::TAddInModule(persist::Component* owner) : TvntCOMAddInModule(owner) { LoadStoredForm(); }

const persist::ClassInfo& TAddInModule::StaticClass() {
  static const persist::ClassInfo info =
      persist::ClassBuilder<TAddInModule>("TAddInModule", &vnt::TvntCOMAddInModule::StaticClass())
          .Method("CmdBarControls0Change", &TAddInModule::CmdBarControls0Change)
          .Method("CmdBarControls1Change", &TAddInModule::CmdBarControls1Change)
          .Build();
  return info;
}

void TAddInModule::CmdBarControls0Change(persist::Persistent& sender) { ShowChange(*this, sender, L"OnChange 1. Value = "); }

void TAddInModule::CmdBarControls1Change(persist::Persistent& sender) { ShowChange(*this, sender, L"OnChange 2. Value = "); }

// Loading the library makes the add-in's factory.
const auto& factory = com::AddFactory<vnt::TvntFactory>(com::ServerModule::Get(), com::CreatorOf<TVNT_XLEditTest2>(),
                                                        CLSID_VNT_XLEditTest2, vnt::ModuleClassOf<TAddInModule>());
