// vntXLEditTest1_IMPL: the code-driven test add-in. In Excel it adds the floating bar
// "TEST VNT 1" with two edit boxes and reports each committed text in a message box.
#include "codedriven/vrkAddIn.h"
#include "com/server/module.h"
#include "platform/text.h"
#include "vntXLEditTest1.h"

namespace {

class TVNT_XLEditTest1 : public vrk::TvrkAddInObject<TVNT_XLEditTest1, IVNT_XLEditTest1> {
 public:
  using TvrkAddInObject::TvrkAddInObject;

  void CreateControls() override {
    TvrkAddInObject::CreateControls();
    AddCommandBar(L"TEST VNT 1", {.position = vrk::msoBarFloating});
    AddEdit(L"TEST VNT 1", {.caption = L"Caption 1", .tag = "TAG_EDIT_1"});
    AddEdit(L"TEST VNT 1", {.caption = L"Caption 2", .tag = "TAG_EDIT_2"});
  }

  void BeforeShutdown() override { TvrkAddInObject::BeforeShutdown(); }

  void ControlEvent(const std::string& tag, const office::CommandBarControl& control) override {
    if (tag == "TAG_EDIT_1") {
      ShowChange(L"OnChange 1. Value = ", control);
    } else if (tag == "TAG_EDIT_2") {
      ShowChange(L"OnChange 2. Value = ", control);
    }
  }

 private:
  // The message is 8-bit text in the system's code page: a character the code page lacks
  // shows as its default character.
  void ShowChange(const std::wstring& prefix, const office::CommandBarControl& control) {
    const std::string message = platform::ToAnsi(prefix + office::CommandBarComboBox::Query(control.get()).Text());
    ShowMessage(platform::FromAnsi(message));
  }
};

const auto& factory = com::AddFactory<vrk::TvrkFactory>(
    com::ServerModule::Get(), vrk::AddInClass<TVNT_XLEditTest1>(), CLSID_VNT_XLEditTest1,
    office::HostSet(office::ohaExcel), L"vntXLEditTest1", L"", 3, false, false);

}  // namespace
