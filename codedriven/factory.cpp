#include "codedriven/factory.h"

#include <objbase.h>

#include "office/addin_keys.h"
#include "platform/registry.h"
#include "platform/win32_error.h"

namespace vrk {
namespace {

using office::TvntOfficeHostApp;

// Items of a "CmdBars" / "CtrlTags" list: each ends in "\".
bool ListHoldsItem(std::wstring_view list, std::wstring_view item) {
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(L'\\', start);
    if (end == std::wstring_view::npos) end = list.size();
    if (list.substr(start, end - start) == item) return true;
    start = end + 1;
  }
  return false;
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
  if (do_register) {
    ClassFactory::UpdateRegistry(true);
    RegisterAddIn();
  } else {
    UninstallControls(com::Dispatch());
    UnregisterAddIn();
    ClassFactory::UpdateRegistry(false);
  }
}

void TvrkFactory::RegisterAddIn() {
  for (const office::HostInfo& host : office::kHosts) {
    if (!Supports(host.kind) || !IsHostInstalled(host.kind)) continue;
    platform::Registry registry(HKEY_CURRENT_USER);
    if (!registry.OpenKey(AddInKey(host.kind), true)) continue;
    registry.WriteString(L"FriendlyName", friendly_name_);
    registry.WriteString(L"Description", description_);
    registry.WriteInteger(L"LoadBehavior", load_behavior_);
    registry.WriteInteger(L"CommandLineSafe", 0);
    registry.WriteString(L"CmdBars", L"");
    registry.WriteString(L"CtrlTags", L"");
    registry.WriteString(L"VNTStartMode", L"FIRSTSTART");
  }
}

void TvrkFactory::UnregisterAddIn() {
  for (const office::HostInfo& host : office::kHosts) {
    if (!Supports(host.kind) || !IsHostInstalled(host.kind)) continue;
    platform::Registry registry(HKEY_CURRENT_USER);
    if (!registry.OpenKey(AddInKey(host.kind), false)) continue;
    for (const std::wstring& name : registry.GetValueNames()) registry.DeleteValue(name);
    registry.CloseKey();
    registry.DeleteKey(AddInKey(host.kind));
  }
}

void TvrkFactory::AddCommandBarName(TvntOfficeHostApp kind, const std::wstring& name) {
  AppendListItem(kind, L"CmdBars", name);
}

void TvrkFactory::AddControlTag(TvntOfficeHostApp kind, const std::wstring& item) {
  AppendListItem(kind, L"CtrlTags", item);
}

void TvrkFactory::UninstallControls(const com::Dispatch&) {}

std::wstring TvrkFactory::AddInKey(TvntOfficeHostApp kind) const { return office::AddInKey(kind, ProgId()); }

bool TvrkFactory::IsHostInstalled(TvntOfficeHostApp kind) const {
  CLSID clsid{};
  const std::wstring prog_id(office::Host(kind).prog_id);
  if (FAILED(CLSIDFromProgID(prog_id.c_str(), &clsid))) return false;
  return !IsEqualCLSID(clsid, CLSID_NULL);
}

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
  platform::Registry registry(HKEY_CURRENT_USER);
  if (!registry.OpenKey(AddInKey(kind), false)) return;
  const std::wstring current = registry.TryReadString(value_name).value_or(std::wstring());
  // Whole items are compared: "TEST VNT 1" is another bar than "MY TEST VNT 1".
  if (ListHoldsItem(current, item)) return;
  registry.WriteString(value_name, current + item + L"\\");
}

}  // namespace vrk
