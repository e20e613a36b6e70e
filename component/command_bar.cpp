#include "component/command_bar.h"

#include <windows.h>

#include "com/diagnostics.h"
#include "component/control_streams.h"
#include "component/errors.h"
#include "component/module.h"
#include "component/popup.h"
#include "component/revision_records.h"
#include "platform/text.h"

namespace vnt {

namespace {

constexpr long kProtectionHostValues[] = {0, 1, 2, 4, 8, 16, 32, 64};

std::u16string U16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }
std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

using Host = office::CommandBar;

}  // namespace

long ProtectionToHost(TvntMsoBarProtection protection) {
  return protection < std::size(kProtectionHostValues) ? kProtectionHostValues[protection] : 0;
}

std::optional<TvntMsoBarProtection> ProtectionFromHost(long value) {
  for (size_t i = 0; i < std::size(kProtectionHostValues); ++i) {
    if (kProtectionHostValues[i] == value) return static_cast<TvntMsoBarProtection>(i);
  }
  return std::nullopt;
}

const persist::EnumTable& BarPositionTable() {
  static const persist::EnumTable table{{"vntMsoBarLeft", vntMsoBarLeft},       {"vntMsoBarTop", vntMsoBarTop},
                                        {"vntMsoBarRight", vntMsoBarRight},     {"vntMsoBarBottom", vntMsoBarBottom},
                                        {"vntMsoBarFloating", vntMsoBarFloating}, {"vntMsoBarPopup", vntMsoBarPopup},
                                        {"vntMsoBarMenuBar", vntMsoBarMenuBar}};
  return table;
}

const persist::EnumTable& BarProtectionTable() {
  static const persist::EnumTable table{{"vntMsoBarNoProtection", vntMsoBarNoProtection},
                                        {"vntMsoBarNoCustomize", vntMsoBarNoCustomize},
                                        {"vntMsoBarNoResize", vntMsoBarNoResize},
                                        {"vntMsoBarNoMove", vntMsoBarNoMove},
                                        {"vntMsoBarNoChangeVisible", vntMsoBarNoChangeVisible},
                                        {"vntMsoBarNoChangeDock", vntMsoBarNoChangeDock},
                                        {"vntMsoBarNoVerticalDock", vntMsoBarNoVerticalDock},
                                        {"vntMsoBarNoHorizontalDock", vntMsoBarNoHorizontalDock}};
  return table;
}

TvntCommandBar::TvntCommandBar(persist::Component* owner) : Component(owner) {
  static constexpr wchar_t kContainment[] = L"The %s class can not be contained in the %s class.";
  if (owner == nullptr) Raise(kErrContainment, FormatText(kContainment, {L"TvntCommandBar", L"nil"}));
  module_ = dynamic_cast<TvntCOMAddInModule*>(owner);
  if (module_ == nullptr) {
    Raise(kErrContainment, FormatText(kContainment, {L"TvntCommandBar", platform::FromUtf8(owner->class_name())}));
  }
  if (designing()) {
    size_t bars = 1;  // this one, not yet in the owner's list
    for (size_t i = 0; i < owner->component_count(); ++i) {
      if (dynamic_cast<TvntCommandBar*>(&owner->component(i)) != nullptr) ++bars;
    }
    name_ = L"Custom " + std::to_wstring(bars);
  }
}

TvntCommandBar::~TvntCommandBar() {
  host_bar_ = {};
  ControlTypes.clear();
}

const persist::ClassInfo& TvntCommandBar::StaticClass() {
  using B = TvntCommandBar;
  static const persist::ClassInfo info =
      persist::ClassBuilder<B>("TvntCommandBar", &persist::Component::StaticClass())
          .CollectionProperty("Controls", &B::controls_, /*stored=*/false)
          .Property("Enabled", &B::Enabled, &B::SetEnabled, true)
          .Property("CommandBarLeft", &B::CommandBarLeft, &B::SetCommandBarLeft, -1)
          .Property(
              "CommandBarName", [](const B& b) { return U16(b.CommandBarName()); },
              [](B& b, std::u16string v) { b.SetCommandBarName(Wide(v)); }, std::u16string())
          .Enum("Position", BarPositionTable(), &B::Position, &B::SetPosition, vntMsoBarFloating)
          .Property("RowIndex", &B::RowIndex, &B::SetRowIndex, -1)
          .Enum("Protection", BarProtectionTable(), &B::Protection, &B::SetProtection, vntMsoBarNoProtection)
          .Property("CommandBarTop", &B::CommandBarTop, &B::SetCommandBarTop, -1)
          .Property("Visible", &B::Visible, &B::SetVisible, true)
          .Field("Temporary", &B::Temporary, false)
          .Stream(
              "ButtonTypes", [](B& b, persist::Reader& r) { ReadButtonTypes(b.ControlTypes, r); },
              [](const B& b, persist::Writer& w) { WriteButtonTypes(b.controls_, b.ControlTypes, w); })
          .Stream(
              "Buttons", [](B& b, persist::Reader& r) { ReadButtons(b.controls_, b.ControlTypes, r); },
              [](const B& b, persist::Writer& w) { WriteButtons(b.controls_, w); })
          .Stream(
              "PropertyChanged", [](B& b, persist::Reader& r) { b.PropertyChanged = r.ReadInt32(); },
              [](const B& b, persist::Writer& w) { w.WriteInteger(b.PropertyChanged); })
          .Creatable()
          .Build();
  return info;
}

void TvntCommandBar::Report(const std::exception& error) const { module_->DoError(error); }

void TvntCommandBar::MarkChanged() {
  if (designing()) ++PropertyChanged;
}

// The mirrored-property pattern of the bar's members (see TvntCommandBarControl).
namespace {

template <class V, class Get>
V ReadBar(const TvntCommandBar& bar, const Host& host, const V& stored, Get get, void (*report)(const TvntCommandBar&, const std::exception&)) {
  if (host.empty()) return stored;
  try {
    return get(host);
  } catch (const std::exception& error) {
    report(bar, error);
    if constexpr (std::is_same_v<V, std::wstring>) {
      return {};
    } else {
      return stored;
    }
  }
}

}  // namespace

#define VNT_BAR_READ(stored, expr) \
  ReadBar(*this, host_bar_, stored, [&](const Host& h) { return expr; }, [](const TvntCommandBar& b, const std::exception& e) { b.Report(e); })

bool TvntCommandBar::Enabled() const { return VNT_BAR_READ(enabled_, h.Enabled()); }
std::int32_t TvntCommandBar::CommandBarLeft() const { return VNT_BAR_READ(left_, static_cast<std::int32_t>(h.Left())); }
std::wstring TvntCommandBar::CommandBarName() const { return VNT_BAR_READ(name_, h.Name()); }
TvntMsoBarPosition TvntCommandBar::Position() const { return VNT_BAR_READ(position_, static_cast<TvntMsoBarPosition>(h.Position())); }
std::int32_t TvntCommandBar::RowIndex() const { return VNT_BAR_READ(row_index_, static_cast<std::int32_t>(h.RowIndex())); }
TvntMsoBarProtection TvntCommandBar::Protection() const {
  // A host value that is no member's reads as the stored member.
  return VNT_BAR_READ(protection_, ProtectionFromHost(h.Protection()).value_or(protection_));
}
std::int32_t TvntCommandBar::CommandBarTop() const { return VNT_BAR_READ(top_, static_cast<std::int32_t>(h.Top())); }
bool TvntCommandBar::Visible() const { return VNT_BAR_READ(visible_, h.Visible()); }

#undef VNT_BAR_READ

// Writes: store, then (guarded) the host where its value differs from host_value (the value's
// form in the host), an extra step, and MarkChanged.
#define VNT_BAR_WRITE_AS(stored, value, host_value, host_get, host_set, extra) \
  do {                                                          \
    if ((stored) != (value)) (stored) = (value);                \
    try {                                                       \
      if (!host_bar_.empty()) {                                 \
        const Host& h = host_bar_;                              \
        if ((host_get) != (host_value)) host_set;               \
      }                                                         \
      extra;                                                    \
      MarkChanged();                                            \
    } catch (const std::exception& error) {                     \
      Report(error);                                            \
    }                                                           \
  } while (false)
#define VNT_BAR_WRITE(stored, value, host_get, host_set, extra) VNT_BAR_WRITE_AS(stored, value, value, host_get, host_set, extra)

void TvntCommandBar::SetEnabled(bool value) { VNT_BAR_WRITE(enabled_, value, h.Enabled(), h.SetEnabled(value), {}); }
void TvntCommandBar::SetCommandBarLeft(std::int32_t value) { VNT_BAR_WRITE(left_, value, h.Left(), h.SetLeft(value), {}); }
void TvntCommandBar::SetCommandBarName(const std::wstring& value) {
  if (value.empty()) RaiseEmptyProperty(L"CommandBarName");
  VNT_BAR_WRITE(name_, value, h.Name(), h.SetName(value), if (local_name_.empty()) SetNameLocal(value));
}
void TvntCommandBar::SetPosition(TvntMsoBarPosition value) {
  VNT_BAR_WRITE(position_, value, h.Position(), h.SetPosition(value), {});
}
void TvntCommandBar::SetRowIndex(std::int32_t value) { VNT_BAR_WRITE(row_index_, value, h.RowIndex(), h.SetRowIndex(value), {}); }
void TvntCommandBar::SetProtection(TvntMsoBarProtection value) {
  // The host's value is compared with the member's host value, not with its number.
  VNT_BAR_WRITE_AS(protection_, value, ProtectionToHost(value), h.Protection(), h.SetProtection(ProtectionToHost(value)), {});
}
void TvntCommandBar::SetCommandBarTop(std::int32_t value) { VNT_BAR_WRITE(top_, value, h.Top(), h.SetTop(value), {}); }
void TvntCommandBar::SetVisible(bool value) { VNT_BAR_WRITE(visible_, value, h.Visible(), h.SetVisible(value), {}); }

#undef VNT_BAR_WRITE
#undef VNT_BAR_WRITE_AS

void TvntCommandBar::SetControls(const TvntCommandBarControls& controls) {
  controls_.Assign(controls);
  MarkChanged();
}

void TvntCommandBar::SetNameLocal(const std::wstring& text) {
  if (local_name_ != text) local_name_ = text;
  if (host_bar_.empty()) return;
  module_->Guarded([&] {
    if (host_bar_.NameLocal() != text) host_bar_.SetNameLocal(text);
  });
}

bool TvntCommandBar::IsBuiltIn() const {
  if (host_bar_.empty()) return false;
  try {
    return host_bar_.BuiltIn();
  } catch (const std::exception& error) {
    Report(error);
    return false;
  }
}

bool TvntCommandBar::StoredRevisionDiffers() const {
  const std::wstring add_in_key = module_->AddInKey();
  // Without an add-in key there is no record to consult: the designed values win.
  if (add_in_key.empty()) return true;
  return vnt::StoredRevisionDiffers(add_in_key + std::wstring(kBarRecords), name_, PropertyChanged);
}

void TvntCommandBar::RecordRevision() {
  const std::wstring add_in_key = module_->AddInKey();
  if (add_in_key.empty()) return;
  vnt::RecordRevision(add_in_key + std::wstring(kBarRecords), name_, PropertyChanged);
}

void TvntCommandBar::ApplyStoredProperties(Push push) {
  if (host_bar_.empty()) return;
  const bool differs = push == Push::kAlways || Temporary || StoredRevisionDiffers();
  if (!differs) return;
  SetEnabled(enabled_);
  SetVisible(visible_);
  SetProtection(protection_);
  SetPosition(position_);
  if (left_ != -1) SetCommandBarLeft(left_);
  if (top_ != -1) SetCommandBarTop(top_);
  if (row_index_ != -1) SetRowIndex(row_index_);
  if (!Temporary) RecordRevision();
}

void TvntCommandBar::ReleaseHostBar() {
  if (host_bar_.empty()) return;
  // The reference goes in every case, also when the host fails.
  const office::CommandBar bar = host_bar_;
  host_bar_ = {};
  if (!bar.BuiltIn() && bar.Controls().Count() == 0) bar.Delete();
}

office::CommandBars GetHostCommandBars(TvntCOMAddInModule& module) {
  if (module.HostType == office::ohaMapPoint) return {};
  const com::Dispatch application = com::Dispatch::TryFromVariant(module.HostApp, IID_IDispatch);
  if (application.empty()) return {};
  if (module.HostType == office::ohaOutlook) {
    const bool has_window = com::Dispatch::FromVariant(application.Get(L"Inspectors"), IID_IDispatch).Get(L"Count").ToLong() > 0 ||
                            com::Dispatch::FromVariant(application.Get(L"Explorers"), IID_IDispatch).Get(L"Count").ToLong() > 0;
    if (!has_window) return {};
    // ActiveWindow is a method of Outlook's application, not a property.
    const com::Dispatch window = com::Dispatch::FromVariant(application.Call(L"ActiveWindow"), IID_IDispatch);
    return office::CommandBars::TryFrom(window.Get(L"CommandBars"));
  }
  try {
    return office::CommandBars::TryFrom(application.Get(L"CommandBars"));
  } catch (const std::exception&) {
    return {};
  }
}

namespace {

// The command bars of every window in one of Outlook's window collections ("Explorers" or
// "Inspectors").
void AddWindowBars(const com::Dispatch& application, const wchar_t* collection, std::vector<office::CommandBars>& sets) {
  const com::Dispatch windows = com::Dispatch::FromVariant(application.Get(collection), IID_IDispatch);
  const long count = windows.Get(L"Count").ToLong();
  for (long i = 1; i <= count; ++i) {
    const com::Dispatch window = com::Dispatch::FromVariant(windows.Call(L"Item", i), IID_IDispatch);
    office::CommandBars bars = office::CommandBars::TryFrom(window.Get(L"CommandBars"));
    if (!bars.empty()) sets.push_back(std::move(bars));
  }
}

}  // namespace

std::vector<office::CommandBars> HostCommandBarSets(TvntCOMAddInModule& module) {
  std::vector<office::CommandBars> sets;
  if (module.HostType == office::ohaOutlook) {
    const com::Dispatch application = com::Dispatch::TryFromVariant(module.HostApp, IID_IDispatch);
    if (application.empty()) return sets;
    AddWindowBars(application, L"Explorers", sets);
    AddWindowBars(application, L"Inspectors", sets);
    return sets;
  }
  office::CommandBars bars = GetHostCommandBars(module);
  if (!bars.empty()) sets.push_back(std::move(bars));
  return sets;
}

office::CommandBars& ModuleCommandBars(TvntCOMAddInModule& module) {
  if (module.CommandBars.empty()) module.CommandBars = GetHostCommandBars(module);
  return module.CommandBars;
}

office::CommandBar FindCommandBar(TvntCOMAddInModule& module, const std::wstring& name) {
  if (name.empty()) return {};
  const office::CommandBars& bars = ModuleCommandBars(module);
  if (bars.empty()) return {};
  const std::wstring wanted_ascii = platform::AsciiUpper(name);
  const std::wstring wanted_unicode = platform::UnicodeUpper(name);
  const long count = bars.Count();
  for (long i = 1; i <= count; ++i) {
    office::CommandBar bar = bars.Item(i);
    if (platform::AsciiUpper(bar.Name()) == wanted_ascii) return bar;
    if (platform::AsciiUpper(bar.NameLocal()) == wanted_unicode) return bar;
  }
  return {};
}

namespace {

template <class Find>
office::CommandBarControl QuietLookup(Find&& find) {
  try {
    return find();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

office::CommandBarControl FindBarControlByTag(const office::CommandBar& bar, long type, const std::wstring& tag) {
  if (bar.empty() || tag.empty()) return {};
  return QuietLookup([&] { return bar.FindControl(type, com::Variant::Missing(), tag, com::Variant::Missing(), true); });
}

office::CommandBarControl FindBarControlById(const office::CommandBar& bar, long type, long id) {
  if (bar.empty()) return {};
  return QuietLookup([&] { return bar.FindControl(type, id, com::Variant::Missing(), com::Variant::Missing(), true); });
}

office::CommandBarControl FindHostControlByTag(TvntCOMAddInModule& module, long type, const std::wstring& tag) {
  if (tag.empty()) return {};
  return QuietLookup([&] {
    const office::CommandBars& bars = ModuleCommandBars(module);
    return bars.empty() ? office::CommandBarControl() : bars.FindControl(type, com::Variant::Missing(), tag);
  });
}

office::CommandBarControl FindHostControlById(TvntCOMAddInModule& module, long type, long id) {
  return QuietLookup([&] {
    const office::CommandBars& bars = ModuleCommandBars(module);
    return bars.empty() ? office::CommandBarControl() : bars.FindControl(type, id);
  });
}

void BuildCommandBar(TvntCOMAddInModule& module, TvntCommandBar& bar) {
  if (module.HostType == office::ohaMapPoint) Raise(kErrMapPoint, L"Can not add a control to MS MapPoint.");
  // The designed name: a host bar held from another window or from before a rebuild may be dead.
  const std::wstring& name = bar.StoredCommandBarName();
  if (module.HostType == office::ohaOutlook && name.find(L'\'') != std::wstring::npos) {
    Raise(kErrIllegalBarName, FormatText(L"Illegal character in the %s commandbar name.", {name}));
  }
  Push push = Push::kPerRecord;
  module.Guarded([&] {
    if (name.empty()) RaiseEmptyProperty(L"CommandBarName");  // the host would refuse a bar without a name
    bar.SetHostBar(FindCommandBar(module, name));
    if (!bar.attached()) {
      const office::CommandBars& bars = ModuleCommandBars(module);
      if (bars.empty()) throw com::Error(L"The host has no command bars to add \"" + name + L"\" to.", E_FAIL);
      bar.SetHostBar(bars.Add(name, static_cast<long>(bar.Position()), com::Variant::Missing(), bar.Temporary));
      // Not in this set of bars: whatever the records say was pushed to another set.
      push = Push::kAlways;
      bar.SetNameLocal(bar.CommandBarName());
    }
    if (bar.attached() && !bar.IsBuiltIn()) bar.ApplyStoredProperties(push);
  });
  if (!bar.attached()) return;
  for (size_t i = 0; i < bar.Controls().Count(); ++i) CreateHostControl(module, bar.Controls().Items(i), &bar, nullptr, push);
}

void BuildModuleCommandBars(TvntCOMAddInModule& module) {
  const RecordKeysKeptOpen records;
  for (size_t i = 0; i < module.component_count(); ++i) {
    if (auto* bar = dynamic_cast<TvntCommandBar*>(&module.component(i))) {
      com::diag::InPhase(L"bar " + bar->StoredCommandBarName(), [&] { BuildCommandBar(module, *bar); });
    }
  }
}

namespace {

// A popup of the bar found again (a built-in one by its Id: it carries no tag of ours), or
// created when missing, then its nested controls re-attached.
void ReconnectPopup(TvntCOMAddInModule& module, TvntCommandBar& bar, TvntCommandBarPopup& popup) {
  office::CommandBarControl found = FindHostPopup(module, popup);
  if (found.empty()) {
    CreateHostControl(module, popup, &bar);
    found = FindHostPopup(module, popup);
  }
  popup.AttachHostControl(found, true);
  ReconnectPopupControls(popup);
}

}  // namespace

void ReconnectCommandBar(TvntCommandBar& bar) {
  TvntCOMAddInModule& module = *bar.Module();
  // By the stored name: the host bar held so far may be stale (the host rebuilt its bars).
  bar.SetHostBar(FindCommandBar(module, bar.StoredCommandBarName()));
  for (size_t i = 0; i < bar.Controls().Count(); ++i) {
    TvntCommandBarControl& control = bar.Controls().Items(i);
    if (auto* popup = dynamic_cast<TvntCommandBarPopup*>(&control)) {
      ReconnectPopup(module, bar, *popup);
      continue;
    }
    const long type = HostControlType(control.ControlKind());
    const std::wstring& tag = control.StoredOfficeTag();
    office::CommandBarControl found = FindBarControlByTag(bar.HostBar(), type, tag);
    if (found.empty()) found = FindHostControlByTag(module, type, tag);
    if (found.empty()) {
      CreateHostControl(module, control, &bar);
      found = FindHostControlByTag(module, type, tag);
    }
    control.AttachHostControl(found, true);
  }
}

void FollowWindowBars(TvntCOMAddInModule& module) {
  for (size_t i = 0; i < module.component_count(); ++i) {
    auto* bar = dynamic_cast<TvntCommandBar*>(&module.component(i));
    if (bar == nullptr) continue;
    if (FindCommandBar(module, bar->StoredCommandBarName()).empty()) {
      BuildCommandBar(module, *bar);
    } else {
      ReconnectCommandBar(*bar);
    }
  }
}

void RemoveModuleCommandBars(TvntCOMAddInModule& module, const std::function<void(const office::CommandBars&)>& after_each) {
  // Put back however the removal ends.
  struct Restore {
    TvntCOMAddInModule& module;
    office::CommandBars saved;
    ~Restore() { module.CommandBars = std::move(saved); }
  } restore{module, module.CommandBars};
  for (const office::CommandBars& set : HostCommandBarSets(module)) {
    module.CommandBars = set;
    for (size_t i = 0; i < module.component_count(); ++i) {
      if (auto* bar = dynamic_cast<TvntCommandBar*>(&module.component(i))) RemoveCommandBar(*bar);
    }
    if (after_each) after_each(set);
  }
}

void RemoveCommandBar(TvntCommandBar& bar) {
  TvntCOMAddInModule& module = *bar.Module();
  // By the stored name and tags: the host objects held so far may be dead (a rebuild, a window
  // that closed) or another window's.
  bar.SetHostBar(FindCommandBar(module, bar.StoredCommandBarName()));
  TvntCommandBarControls& controls = bar.Controls();
  for (size_t i = controls.Count(); i-- > 0;) {
    TvntCommandBarControl& control = controls.Items(i);
    if (auto* popup = dynamic_cast<TvntCommandBarPopup*>(&control)) {
      // A built-in popup is found by its Id; its nested controls are removed even when the
      // popup itself is not found.
      popup->AttachHostControl(FindHostPopup(module, *popup), true);
      popup->DeleteHostControl(false);
      continue;
    }
    const std::wstring& tag = control.StoredOfficeTag();
    const long type = HostControlType(control.ControlKind());
    control.SetHostControl(FindBarControlByTag(bar.HostBar(), type, tag));
    if (!control.attached()) control.SetHostControl(FindHostControlByTag(module, type, tag));
    if (control.attached()) control.DeleteHostControl(false);
  }
  bar.ReleaseHostBar();
}

}  // namespace vnt
