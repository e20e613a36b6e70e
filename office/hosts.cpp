#include "office/hosts.h"

namespace office {

std::optional<TvntOfficeHostApp> HostFromOrdinal(int ordinal) noexcept {
  if (ordinal < 0 || ordinal >= kHostCount) return std::nullopt;
  return static_cast<TvntOfficeHostApp>(ordinal);
}

}  // namespace office
