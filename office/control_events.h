// The events of a command bar control, by its Type: the event interface a sink connects to and
// the name of its one event, which a sink answers as DISPID 1. Both frameworks' sinks use them.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string_view>

namespace office {

// Whether a sink takes a popup's Click as a button's: the code-driven sinks connect to popups,
// the component framework gives popups no sink.
enum class PopupEvents { kNone, kClick };

struct ControlEvents {
  const IID* events = nullptr;  // null: a control of this type fires nothing a sink hears
  std::wstring_view name;       // "Click" or "Change"; empty with no events
};

// Buttons (and popups, with kClick): _CommandBarButtonEvents, "Click"; edit boxes, drop-down
// lists and combo boxes: _CommandBarComboBoxEvents, "Change"; any other type: none.
ControlEvents EventsOfControlType(long type, PopupEvents popups) noexcept;

// A sink's GetIDsOfNames answer for one name, its control being of this type: DISPID 1 in *id
// and S_OK for the event's name (compared exactly, as 8-bit text of at most 511 characters in
// the system code page), DISP_E_UNKNOWNNAME for any other name or a null one.
HRESULT ControlEventDispId(long type, PopupEvents popups, const wchar_t* name, DISPID* id);

}  // namespace office
