// The component framework's benchmark add-in: a module whose bars and controls are designed in
// code from the benchmark's layout (as a stored form would restore them), each handler doing
// nothing but telling the benchmark it ran.
#include "bench/addin_config.h"
#include "bench/layout.h"
#include "com/server/module.h"
#include "component/vntAddIn.h"
#include "vntBenchComponent.h"

namespace {

vnt::TvntControlKind KindCode(bench::Kind kind) {
  switch (kind) {
    case bench::Kind::kEdit:
      return vnt::ckEdit;
    case bench::Kind::kDropDown:
      return vnt::ckDropDownList;
    case bench::Kind::kComboBox:
      return vnt::ckComboBox;
    case bench::Kind::kButton:
      return vnt::ckButton;
    case bench::Kind::kPopup:
      return vnt::ckPopup;
  }
  return vnt::ckButton;
}

void Handler(persist::Persistent&) { bench::HandlerScope scope; }

class TBenchAddIn : public vnt::TvntAddin<TBenchAddIn, IBenchComponent> {
 public:
  using TvntAddin::TvntAddin;
};

class TBenchModule : public vnt::TvntCOMAddInModule {
 public:
  explicit TBenchModule(persist::Component* owner) : TvntCOMAddInModule(owner) {
    SetAddInName("vntBenchComponent");
    Design(bench::MakeLayout(bench::Config().controls, L"BENCHC-", L"BENCH C"));
  }

 private:
  void Design(const bench::Layout& layout) {
    std::vector<vnt::TvntCommandBar*> bars;
    for (const std::wstring& name : layout.bars) {
      auto& bar = CreateComponent<vnt::TvntCommandBar>();
      bar.SetCommandBarName(name);
      bar.PropertyChanged = 1;
      bars.push_back(&bar);
    }
    std::vector<vnt::TvntCommandBarControl*> made;
    for (const bench::ControlSpec& wanted : layout.controls) {
      vnt::TvntCommandBarControls& into =
          wanted.parent < 0 ? bars[wanted.bar]->Controls()
                          : dynamic_cast<vnt::TvntCommandBarPopup&>(*made[wanted.parent]).Controls();
      vnt::TvntCommandBarControl& control = into.AddControl(KindCode(wanted.kind));
      control.SetCaption(wanted.caption);
      control.SetOfficeTag(wanted.tag);
      control.PropertyChanged = 1;
      if (auto* combo = dynamic_cast<vnt::TvntCustomCommandBarComboBox*>(&control)) {
        combo->OnChange = Handler;
        if (wanted.kind != bench::Kind::kEdit) {
          for (int i = 1; i <= bench::kListItems; ++i) combo->Items().Add("item " + std::to_string(i));
        }
      } else if (auto* button = dynamic_cast<vnt::TvntCommandBarButton*>(&control)) {
        button->OnClick = Handler;
      }
      made.push_back(&control);
    }
  }
};

const auto& factory = com::AddFactory<vnt::TvntFactory>(com::ServerModule::Get(), com::CreatorOf<TBenchAddIn>(),
                                                        CLSID_BenchComponent, vnt::ModuleClassOf<TBenchModule>());

}  // namespace
