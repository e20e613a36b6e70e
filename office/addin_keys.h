// Where an Office COM add-in is registered for a host: its key under HKEY_CURRENT_USER.
#pragma once

#include <string>
#include <string_view>

#include "office/hosts.h"

namespace office {

// "\Software\Microsoft\Office\<host name>\AddIns\<ProgID>" for the Office hosts,
// "\Software\Microsoft\<host name>\AddIns\<ProgID>" for MapPoint and Visio.
std::wstring AddInKey(TvntOfficeHostApp kind, std::wstring_view prog_id);

}  // namespace office
