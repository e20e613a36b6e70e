// Native stand-in for the host kinds (same ordinals as the Windows layer's).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace office {

enum TvntOfficeHostApp : int {
  ohaExcel,
  ohaWord,
  ohaOutlook,
  ohaPowerPoint,
  ohaAccess,
  ohaProject,
  ohaFrontPage,
  ohaMapPoint,
  ohaVisio,
};
using TvntHostAppSet = std::uint16_t;

struct HostInfo {
  GUID application_iid;
};
inline const HostInfo& Host(TvntOfficeHostApp) {
  static const HostInfo none{};
  return none;
}

}  // namespace office
