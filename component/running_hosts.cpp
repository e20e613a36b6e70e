#include "component/running_hosts.h"

#include "component/errors.h"
#include "office/host_objects.h"

namespace vnt {

namespace {

bool IsRunning(const office::HostInfo& host) {
  // The reference goes before the next host is looked at.
  return office::GetRunningHostObject(host.prog_id) != nullptr;
}

}  // namespace

std::wstring RunningHostList(office::TvntHostAppSet hosts) { return office::RunningHostList(hosts, IsRunning); }

void CheckRunningHosts(const std::wstring& add_in_name, office::TvntHostAppSet hosts) {
  office::CheckRunningHosts(add_in_name, [hosts] { return RunningHostList(hosts); }, kErrCanceled);
}

}  // namespace vnt
