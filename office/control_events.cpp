#include "office/control_events.h"

#include <string>

#include "office/office_iids.h"
#include "platform/text.h"

namespace office {

ControlEvents EventsOfControlType(long type, PopupEvents popups) noexcept {
  switch (type) {
    case msoControlPopup:
      if (popups == PopupEvents::kNone) return {};
      [[fallthrough]];
    case msoControlButton: return {&IID__CommandBarButtonEvents, L"Click"};
    case msoControlEdit:
    case msoControlDropdown:
    case msoControlComboBox: return {&IID__CommandBarComboBoxEvents, L"Change"};
    default: return {};
  }
}

HRESULT ControlEventDispId(long type, PopupEvents popups, const wchar_t* name, DISPID* id) {
  const ControlEvents events = EventsOfControlType(type, popups);
  if (events.events == nullptr || name == nullptr) return DISP_E_UNKNOWNNAME;
  // The name as an 8-bit buffer of 512 bytes would hold it.
  const std::string narrow = platform::ToAnsi(name).substr(0, 511);
  if (narrow != platform::ToAnsi(events.name)) return DISP_E_UNKNOWNNAME;
  *id = 1;
  return S_OK;
}

}  // namespace office
