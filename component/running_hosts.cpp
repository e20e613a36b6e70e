#include "component/running_hosts.h"

#include "component/errors.h"
#include "office/host_objects.h"

namespace vnt {

namespace {

// Clears the application-wide dialog owner for its lifetime: the question belongs to the
// registration, not to a host window, and is centred on the screen.
class ScreenCentredDialogs {
 public:
  ScreenCentredDialogs() noexcept : previous_(platform::DialogOwner()) { platform::SetDialogOwner(nullptr); }
  ~ScreenCentredDialogs() { platform::SetDialogOwner(previous_); }
  ScreenCentredDialogs(const ScreenCentredDialogs&) = delete;
  ScreenCentredDialogs& operator=(const ScreenCentredDialogs&) = delete;

 private:
  HWND previous_;
};

bool IsRunning(const office::HostInfo& host) {
  // The reference goes before the next host is looked at.
  return office::GetRunningHostObject(host.prog_id) != nullptr;
}

}  // namespace

std::wstring RunningHostList(office::TvntHostAppSet hosts) {
  std::wstring list;
  for (const office::HostInfo& host : office::kHosts) {
    if (!office::Contains(hosts, host.kind) || !office::IsHostInstalled(host.kind)) continue;
    if (IsRunning(host)) list += std::wstring(host.name) + L" ";
  }
  return list;
}

platform::DialogButton AskCloseHosts(const std::wstring& caption, const std::wstring& host_list) {
  platform::MessageDialog dialog;
  dialog.text = L"Please close all running host application instances:\r\n" + host_list;
  dialog.caption = caption;
  dialog.kind = platform::DialogKind::Information;
  dialog.buttons = {platform::DialogButton::Cancel, platform::DialogButton::Retry, platform::DialogButton::Ignore};
  ScreenCentredDialogs centred;
  const platform::DialogButton answer = platform::CurrentDialogs().ShowMessageDialog(dialog);
  if (answer == platform::DialogButton::Retry || answer == platform::DialogButton::Ignore) return answer;
  return platform::DialogButton::Cancel;
}

void CheckRunningHosts(const std::wstring& add_in_name, office::TvntHostAppSet hosts) {
  for (;;) {
    const std::wstring list = RunningHostList(hosts);
    if (list.empty()) return;
    switch (AskCloseHosts(add_in_name, list)) {
      case platform::DialogButton::Ignore:
        return;
      case platform::DialogButton::Retry:
        continue;
      default:
        Raise(kErrCanceled, L"The registration process has been canceled.");
    }
  }
}

}  // namespace vnt
