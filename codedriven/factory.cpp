#include "codedriven/factory.h"

#include <optional>
#include <vector>

#include "codedriven/lookups.h"
#include "codedriven/process_list.h"
#include "com/error.h"
#include "office/addin_keys.h"
#include "office/excel_options.h"
#include "office/host_objects.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/win32_error.h"

namespace vrk {
namespace {

using office::TvntOfficeHostApp;

constexpr long kUnregisterControlsFailed = 31104;
constexpr long kRegistrationCanceled = 31108;
// Copies of one recorded control that a single item removes (the user may have copied it to
// other bars); each search finds the next.
constexpr int kSearchesPerItem = 9;

const wchar_t kExcelProgId[] = L"Excel.Application";

// The items of a "CmdBars" / "CtrlTags" list as written, each ended by a backslash.
std::unordered_set<std::wstring> ItemsOf(std::wstring_view list) {
  std::unordered_set<std::wstring> items;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(L'\\', start);
    if (end == std::wstring_view::npos) end = list.size();
    items.emplace(list.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// A control item records "<kind name>:<tag>"; its tag must read back as itself.
bool IsRecordableControlItem(std::wstring_view item) {
  const size_t colon = item.find(L':');
  return colon != std::wstring_view::npos && IsRecordableText(item.substr(0, colon)) &&
         IsRecordableText(item.substr(colon + 1));
}

// What the add-in recorded for one host.
struct RecordedLists {
  std::wstring bars;
  std::wstring controls;
};

// A list value as text; a value of another type records nothing readable.
std::wstring ReadList(const platform::Registry& registry, const wchar_t* name) {
  try {
    return registry.TryReadString(name).value_or(std::wstring());
  } catch (const platform::Win32Error&) {
    return {};
  }
}

// Reads the host's lists and marks its key, so that a host started for the clean-up does not
// load the add-in. A key that does not open gives empty lists and is not written.
RecordedLists ReadListsAndMark(const std::wstring& add_in_key) {
  platform::Registry registry(HKEY_CURRENT_USER);
  RecordedLists lists;
  if (!registry.OpenKey(add_in_key, false)) return lists;
  lists.bars = ReadList(registry, L"CmdBars");
  lists.controls = ReadList(registry, L"CtrlTags");
  registry.WriteString(L"VNTStartMode", StartModeText(smUninstall));
  registry.WriteInteger(L"LoadBehavior", 0);
  return lists;
}

// Deletes the controls recorded in items: every kind but popups first, then popups (which
// may have held some of the others), each pass from the last item to the first. An item
// without a tag is never searched for: an empty Tag matches controls that are not ours.
void RemoveRecordedControls(const office::CommandBars& bars, const std::vector<std::wstring>& items) {
  std::vector<RecordedControl> controls;
  for (const std::wstring& item : items) controls.push_back(SplitRecordedControl(item));
  for (const bool popups : {false, true}) {
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
      const std::string kind_name = platform::ToAnsi(it->kind_name);
      if ((KindOfKindName(kind_name) == ckPopup) != popups || it->tag.empty()) continue;
      const long type = ControlTypeOfKindName(kind_name);
      for (int search = 0; search < kSearchesPerItem; ++search) {
        const office::CommandBarControl control = bars.FindControl(type, com::Variant::Missing(), it->tag);
        if (control.empty()) break;
        control.Delete(false);
      }
    }
  }
}

// Deletes the recorded bars that are left empty; a built-in bar of such a name stays.
void RemoveRecordedBars(const office::CommandBars& bars, const std::vector<std::wstring>& names) {
  for (const std::wstring& name : names) {
    if (name.empty()) continue;
    const office::CommandBar bar = FindCommandBar(name, bars);
    if (!bar.empty() && !bar.BuiltIn() && bar.Controls().Count() == 0) bar.Delete();
  }
}

}  // namespace

TvrkFactory::TvrkFactory(com::ServerModule& server, Creator add_in_class, const CLSID& clsid,
                         office::TvntHostAppSet supported_hosts, std::wstring friendly_name, std::wstring description,
                         int load_behavior, bool display_alerts, bool xl_automation_add_in)
    : ClassFactory(server, std::move(add_in_class), clsid, com::Instancing::Multiple, com::ThreadingModel::Apartment),
      supported_hosts_(supported_hosts),
      friendly_name_(std::move(friendly_name)),
      description_(std::move(description)),
      load_behavior_(load_behavior),
      display_alerts_(display_alerts),
      xl_automation_add_in_(xl_automation_add_in) {}

void TvrkFactory::UpdateRegistry(bool do_register) {
  if (display_alerts_) {
    // A host counts as running when its program is among the processes, looked at anew in
    // every pass of the question.
    office::CheckRunningHosts(
        friendly_name_,
        [this] {
          const TProcessList processes;
          return office::RunningHostList(supported_hosts_, [&](const office::HostInfo& host) {
            return processes.IsRunning(HostExecutableName(host.kind));
          });
        },
        kRegistrationCanceled);
  }
  if (do_register) {
    RegisterClassEntries();
    RegisterAddIn();
  } else {
    UninstallControls(com::Dispatch());
    UnregisterAddIn();
    UnregisterClassEntries();
  }
}

void TvrkFactory::RegisterAddIn() {
  platform::Registry registry(HKEY_CURRENT_USER);
  for (const office::HostInfo& host : office::kHosts) {
    if (!Supports(host.kind) || !IsHostInstalled(host.kind)) continue;
    ForgetKeptLists(host.kind);
    if (registry.OpenKey(AddInKey(host.kind), true)) {
      registry.WriteString(L"FriendlyName", friendly_name_);
      registry.WriteString(L"Description", description_);
      registry.WriteInteger(L"LoadBehavior", load_behavior_);
      registry.WriteInteger(L"CommandLineSafe", 0);
      registry.WriteString(L"CmdBars", L"");
      registry.WriteString(L"CtrlTags", L"");
      registry.WriteString(L"VNTStartMode", StartModeText(smFirstStart));
      registry.CloseKey();
    }
    if (host.kind == office::ohaExcel && xl_automation_add_in_) {
      office::RegisterXLAutomationAddIn(registry, ProgId(), GetHostMajorVersion(kExcelProgId));
    }
  }
}

void TvrkFactory::UnregisterAddIn() {
  platform::Registry registry(HKEY_CURRENT_USER);
  for (const office::HostInfo& host : office::kHosts) {
    if (!Supports(host.kind) || !IsHostInstalled(host.kind)) continue;
    ForgetKeptLists(host.kind);
    const std::wstring key = AddInKey(host.kind);
    if (registry.OpenKey(key, false)) {
      for (const std::wstring& name : registry.GetValueNames()) registry.DeleteValue(name);
      registry.CloseKey();
      registry.DeleteKey(key);
    }
    if (host.kind == office::ohaExcel && xl_automation_add_in_) {
      office::UnregisterEveryXLAutomationAddIn(registry, ProgId(), GetHostMajorVersion(kExcelProgId));
    }
  }
}

void TvrkFactory::AddCommandBarName(TvntOfficeHostApp kind, const std::wstring& name) {
  if (IsRecordableText(name)) AppendListItem(kind, L"CmdBars", name);
}

void TvrkFactory::AddControlTag(TvntOfficeHostApp kind, const std::wstring& item) {
  if (IsRecordableControlItem(item)) AppendListItem(kind, L"CtrlTags", item);
}

void TvrkFactory::UninstallControls(const com::Dispatch& host_app) {
  // A live host is cleaned for its own kind only: its bars are not another host's.
  const std::optional<TvntOfficeHostApp> live_kind = DetectHostKind(host_app);
  if (!host_app.empty() && !live_kind) return;
  for (const office::HostInfo& host : office::kHosts) {
    if (host.kind == office::ohaMapPoint || !Supports(host.kind)) continue;
    if (live_kind ? host.kind != *live_kind : !IsHostInstalled(host.kind)) continue;
    try {
      UninstallHost(host.kind, host_app);
    } catch (const std::exception&) {
      throw com::Error(L"Can't unregister add-in controls.", kUnregisterControlsFailed);
    }
  }
}

void TvrkFactory::UninstallHost(TvntOfficeHostApp kind, const com::Dispatch& host_app) {
  const RecordedLists lists = ReadListsAndMark(AddInKey(kind));
  // The live host the add-in runs in, or else the running instance or one started here.
  std::optional<office::ReachedHost> reached;
  if (host_app.empty()) reached.emplace(kind, true);
  {
    const com::Dispatch application = reached ? com::Dispatch::TryFromVariant(reached->application(), IID_IDispatch)
                                              : host_app;
    const office::CommandBars bars = FetchCommandBars(kind, application);
    if (!bars.empty()) {
      RemoveRecordedControls(bars, SplitListItems(lists.controls));
      RemoveRecordedBars(bars, SplitListItems(lists.bars));
    }
  }  // every host object is let go before a host started here is asked to quit
  if (reached) reached->Quit();
}

std::wstring TvrkFactory::AddInKey(TvntOfficeHostApp kind) const { return office::AddInKey(kind, ProgId()); }

bool TvrkFactory::IsHostInstalled(TvntOfficeHostApp kind) const { return office::IsHostInstalled(kind); }

std::wstring TvrkFactory::ReadAddInValue(TvntOfficeHostApp kind, const std::wstring& name) const {
  platform::Registry registry(HKEY_CURRENT_USER, KEY_READ);
  if (!registry.OpenKeyReadOnly(AddInKey(kind))) return {};
  try {
    return registry.TryReadString(name).value_or(std::wstring());
  } catch (const platform::Win32Error&) {
    return {};  // a value of another type holds no text
  }
}

void TvrkFactory::WriteAddInValue(TvntOfficeHostApp kind, const std::wstring& name, const std::wstring& text) const {
  platform::Registry registry(HKEY_CURRENT_USER);
  if (registry.OpenKey(AddInKey(kind), false)) registry.WriteString(name, text);
}

void TvrkFactory::AppendListItem(TvntOfficeHostApp kind, const wchar_t* value_name, const std::wstring& item) {
  KeptRecords& kept = kept_[static_cast<size_t>(kind)];
  if (kept.holders == 0) {
    KeptRecords once;
    AppendTo(once, kind, value_name, item);
    return;
  }
  try {
    AppendTo(kept, kind, value_name, item);
  } catch (const platform::Win32Error& error) {
    if (error.code() != ERROR_KEY_DELETED) throw;
    // The key went since it was opened (a registration may have made it anew): start again
    // from what the registry holds now.
    ForgetKeptLists(kind);
    AppendTo(kept, kind, value_name, item);
  }
}

void TvrkFactory::AppendTo(KeptRecords& records, TvntOfficeHostApp kind, const wchar_t* value_name,
                           const std::wstring& item) {
  if (!records.key) {
    platform::Registry key(HKEY_CURRENT_USER);
    if (!key.OpenKey(AddInKey(kind), false)) return;
    records.key.emplace(std::move(key));
  }
  std::optional<KeptList>& list = std::wstring_view(value_name) == L"CmdBars" ? records.bars : records.controls;
  if (!list) {
    // A value of another type holds no item; the list starts again.
    std::wstring text = ReadList(*records.key, value_name);
    std::unordered_set<std::wstring> items = ItemsOf(text);
    list.emplace(KeptList{std::move(text), std::move(items)});
  }
  // Whole items are compared: "TEST VNT 1" is another bar than "MY TEST VNT 1".
  if (list->items.contains(item)) return;
  const size_t kept_length = list->text.size();
  list->text.append(item).push_back(L'\\');
  try {
    records.key->WriteString(value_name, list->text);
  } catch (...) {
    list->text.resize(kept_length);
    throw;
  }
  list->items.insert(item);
}

void TvrkFactory::ForgetKeptLists(TvntOfficeHostApp kind) noexcept {
  KeptRecords& kept = kept_[static_cast<size_t>(kind)];
  kept.bars.reset();
  kept.controls.reset();
  kept.key.reset();
}

TvrkFactory::RecordKeeper::RecordKeeper(TvrkFactory& factory, TvntOfficeHostApp kind) noexcept
    : factory_(factory), kind_(kind) {
  ++factory_.kept_[static_cast<size_t>(kind_)].holders;
}

TvrkFactory::RecordKeeper::~RecordKeeper() {
  if (--factory_.kept_[static_cast<size_t>(kind_)].holders == 0) factory_.ForgetKeptLists(kind_);
}

}  // namespace vrk
