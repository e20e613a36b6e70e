// Native stand-in: the control type values (the host's own numbers).
#pragma once

#include "office/hosts.h"

namespace office {

inline constexpr long msoControlButton = 1;
inline constexpr long msoControlEdit = 2;
inline constexpr long msoControlDropdown = 3;
inline constexpr long msoControlComboBox = 4;
inline constexpr long msoControlPopup = 10;

}  // namespace office
