// The running-host check of registration: the user is asked to close the running instances of
// the add-in's hosts, and may retry, go on regardless, or cancel the registration.
#pragma once

#include <string>

#include "office/hosts.h"

namespace vnt {

// The names of the hosts in hosts that are installed and running (in the running object
// table), in host order, each followed by one blank; empty when none runs.
std::wstring RunningHostList(office::TvntHostAppSet hosts);

// Returns when registration may go on: no supported host runs, or the user chose Ignore; asks
// again after Retry. Raises 31105 "The registration process has been canceled." on Cancel.
void CheckRunningHosts(const std::wstring& add_in_name, office::TvntHostAppSet hosts);

}  // namespace vnt
