// The events the simulated hosts fire, as Office publishes them: the event interfaces are the
// dispinterfaces of the simulator's own type library (officesim.idl), and their members'
// DISPIDs are stated here. Neither comes from the frameworks' office/ constants, so that one
// wrong constant cannot pass on both sides; a test holds both against Office's values.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "officesim.h"

namespace officesim::events {

// Office's command bar events (mso.dll).
inline const IID& kButtonEvents = DIID__CommandBarButtonEvents;
inline const IID& kComboBoxEvents = DIID__CommandBarComboBoxEvents;
inline constexpr DISPID kClick = 1;   // _CommandBarButtonEvents.Click(Ctrl, CancelDefault)
inline constexpr DISPID kChange = 1;  // _CommandBarComboBoxEvents.Change(Ctrl)

// Word's application events.
inline const IID& kWordApplicationEvents = DIID_WordApplicationEvents;
inline constexpr DISPID kWindowActivate = 10;  // WindowActivate(Doc, Wn)

// Outlook's application, namespace, explorer and inspector events.
inline const IID& kOutlookApplicationEvents = DIID_OutlookApplicationEvents;
inline const IID& kNameSpaceEvents = DIID_NameSpaceEvents;
inline const IID& kExplorersEvents = DIID_ExplorersEvents;
inline const IID& kExplorerEvents = DIID_ExplorerEvents;
inline const IID& kInspectorsEvents = DIID_InspectorsEvents;
inline const IID& kInspectorEvents = DIID_InspectorEvents;
inline constexpr DISPID kOptionsPagesAdd = 0xF005;  // 61445
inline constexpr DISPID kNewExplorer = 0xF001;      // 61441
inline constexpr DISPID kNewInspector = 0xF001;     // 61441
inline constexpr DISPID kActivate = 0xF001;         // 61441
inline constexpr DISPID kClose = 0xF008;            // 61448

}  // namespace officesim::events
