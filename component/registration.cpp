// TvntFactory's registration role: the add-in keys of every supported, installed host, Excel's
// automation add-in entry, and the order of the whole registration and unregistration.
#include <string>

#include "component/factory.h"
#include "component/module.h"
#include "component/running_hosts.h"
#include "component/uninstall.h"
#include "office/excel_options.h"
#include "office/host_objects.h"
#include "platform/text.h"

namespace vnt {

namespace {

struct RegistrationSettings {
  std::wstring add_in_name;
  office::TvntHostAppSet supported_apps = 0;
  bool display_alerts = false;
};

}  // namespace

void TvntFactory::UpdateRegistry(bool do_register) {
  RegistrationSettings settings;
  {
    // Freed before anything else happens: the later steps make modules of their own.
    const std::unique_ptr<TvntCOMAddInModule> module = CreateModule();
    settings = {platform::FromAnsi(module->AddInName()), module->SupportedApps(), module->DisplayAlerts()};
  }
  if (settings.display_alerts) CheckRunningHosts(settings.add_in_name, settings.supported_apps);
  if (do_register) {
    RegisterClassEntries();
    RegisterAddIn();
  } else {
    UninstallControls();
    UnregisterAddIn();
    UnregisterClassEntries();
  }
}

void TvntFactory::RegisterAddIn() {
  const std::unique_ptr<TvntCOMAddInModule> module = CreateModule();
  platform::Registry registry(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  for (const office::HostInfo& host : office::kHosts) {
    if (!office::Contains(module->SupportedApps(), host.kind) || !IsHostInstalled(host.kind)) continue;
    // A key that cannot be made is skipped: no values for that host, no error.
    if (registry.OpenKey(AddInKey(host.kind), true)) {
      registry.WriteString(L"FriendlyName", platform::FromAnsi(module->AddInName()));
      registry.WriteString(L"Description", platform::FromAnsi(module->Description()));
      registry.WriteInteger(L"LoadBehavior", module->LoadBehavior());
      registry.WriteInteger(L"CommandLineSafe", 0);
      registry.WriteString(L"VNTStartMode", StartModeText(smFirstStart));
      registry.CloseKey();
    }
    if (host.kind == office::ohaExcel && module->XLAutomationAddIn()) RegisterXLAutomationAddIn(registry);
  }
}

void TvntFactory::UnregisterAddIn() {
  const std::unique_ptr<TvntCOMAddInModule> module = CreateModule();
  platform::Registry registry(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  for (const office::HostInfo& host : office::kHosts) {
    if (!office::Contains(module->SupportedApps(), host.kind) || !IsHostInstalled(host.kind)) continue;
    const std::wstring key = AddInKey(host.kind);
    if (registry.KeyExists(key)) registry.DeleteKey(key);
    if (host.kind == office::ohaExcel && module->XLAutomationAddIn()) UnregisterXLAutomationAddIn(registry);
  }
}

void TvntFactory::UninstallControls() { vnt::UninstallControls(*this); }

void TvntFactory::CheckRunningHosts(const std::wstring& add_in_name, office::TvntHostAppSet hosts) {
  vnt::CheckRunningHosts(add_in_name, hosts);
}

bool TvntFactory::IsHostInstalled(office::TvntOfficeHostApp kind) const { return office::IsHostInstalled(kind); }

int TvntFactory::GetHostVersion(office::TvntOfficeHostApp kind) const { return office::GetHostVersion(kind); }

void TvntFactory::RegisterXLAutomationAddIn(platform::Registry& registry) {
  office::RegisterXLAutomationAddIn(registry, ProgId(), GetHostVersion(office::ohaExcel));
}

void TvntFactory::UnregisterXLAutomationAddIn(platform::Registry& registry) {
  office::UnregisterXLAutomationAddIn(registry, ProgId(), GetHostVersion(office::ohaExcel));
}

}  // namespace vnt
