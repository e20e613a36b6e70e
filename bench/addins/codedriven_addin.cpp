// The code-driven framework's benchmark add-in: CreateControls makes the benchmark's layout,
// ControlEvent does nothing but tell the benchmark it ran.
#include <string>
#include <vector>

#include "bench/addin_config.h"
#include "bench/layout.h"
#include "codedriven/vrkAddIn.h"
#include "com/server/module.h"
#include "vntBenchCodeDriven.h"

namespace {

constexpr long kComboNormal = 0;   // msoComboNormal
constexpr long kButtonCaption = 2;  // msoButtonCaption

std::string Narrow(const std::wstring& ascii) { return std::string(ascii.begin(), ascii.end()); }

class TBenchAddIn : public vrk::TvrkAddInObject<TBenchAddIn, IBenchCodeDriven> {
 public:
  using TvrkAddInObject::TvrkAddInObject;

  void CreateControls() override {
    TvrkAddInObject::CreateControls();
    const bench::Layout layout = bench::MakeLayout(bench::Config().controls, L"BENCHD-", L"BENCH D");
    for (const std::wstring& name : layout.bars) {
      bool created = false;
      AddCommandBar(name, created, vrk::msoBarFloating, false);
    }
    std::vector<com::Dispatch> popups(layout.controls.size());
    for (size_t i = 0; i < layout.controls.size(); ++i) {
      const bench::ControlSpec& wanted = layout.controls[i];
      const com::Dispatch parent = wanted.parent < 0 ? com::Dispatch() : popups[wanted.parent];
      popups[i] = Add(wanted, layout.bars[wanted.bar], parent);
    }
  }

  void ControlEvent(const std::string&, const office::CommandBarControl&) override { bench::HandlerScope scope; }

 private:
  // Adds one control; answers it as a parent for nested controls when it is a popup.
  com::Dispatch Add(const bench::ControlSpec& wanted, const std::wstring& bar, const com::Dispatch& parent) {
    bool created = false;
    const std::string tag = Narrow(wanted.tag);
    switch (wanted.kind) {
      case bench::Kind::kEdit:
        AddEdit(bar, wanted.caption, tag, L"", kComboNormal, created, vrk::kAtEnd, parent, false);
        break;
      case bench::Kind::kDropDown:
      case bench::Kind::kComboBox: {
        const office::CommandBarComboBox combo = AddComboBox(bar, wanted.caption, tag, L"", kComboNormal,
                                                             wanted.kind == bench::Kind::kDropDown, created,
                                                             vrk::kAtEnd, parent, false);
        if (created && combo) {
          for (int item = 1; item <= bench::kListItems; ++item) combo.AddItem(L"item " + std::to_wstring(item));
        }
        break;
      }
      case bench::Kind::kButton:
        AddButton(bar, wanted.caption, tag, L"", "", kButtonCaption, created, vrk::kAtEnd, parent, vrk::clDefault,
                  false);
        break;
      case bench::Kind::kPopup:
        return AddPopup(bar, wanted.caption, tag, L"", created, vrk::kAtEnd, parent, false).dispatch();
    }
    return {};
  }
};

const auto& factory = com::AddFactory<vrk::TvrkFactory>(
    com::ServerModule::Get(), vrk::AddInClass<TBenchAddIn>(), CLSID_BenchCodeDriven,
    office::HostSet(office::ohaExcel), L"vntBenchCodeDriven", L"", 3, false, false);

}  // namespace
