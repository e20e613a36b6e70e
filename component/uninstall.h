// The clean-up that opens unregistration: every supported, installed host is reached (its
// running instance, or one started for the purpose and quit afterwards; Outlook is never
// started), the add-in's key for it is marked "UNINSTALL" with "LoadBehavior" 0, and the bars
// and controls the module defines and those recorded under the key are deleted from it.
#pragma once

#include <string>
#include <vector>

#include "office/command_bars.h"

namespace vnt {

class TvntCOMAddInModule;
class TvntFactory;

// The clean-up for every host but MapPoint. Raises 31103 "Can't unregister add-in controls."
// when a host cannot be read, marked, reached or cleaned; the hosts after it are not touched.
void UninstallControls(TvntFactory& factory);

// Deletes from collection the controls with the recorded tags, then the recorded bars that are
// custom and left empty (found by name or local name, as the module's bars are). Empty tags and
// names are skipped: a control without tag is never the add-in's. Host failures propagate.
void RemoveRecordedControls(TvntCOMAddInModule& module, const office::CommandBars& collection,
                            const std::vector<std::wstring>& tags, const std::vector<std::wstring>& bars);

}  // namespace vnt
