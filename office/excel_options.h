// Excel's automation add-in entries: string values named "OPEN", "OPEN1", "OPEN2" ... under
// Excel's options key, each "/A " and a quoted ProgID, which Excel reads at start-up to load
// those automation servers as add-ins.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace office {

// "\Software\Microsoft\Office\<version>.0\Excel\Options" (under HKEY_CURRENT_USER).
std::wstring ExcelOptionsKey(int major_version);
// "/A \"<ProgID>\"".
std::wstring AutomationAddInEntry(std::wstring_view prog_id);
// The first version that knows automation add-in entries (Excel 2002).
inline constexpr int kFirstAutomationAddInVersion = 10;

// Orders value names as Excel's entries are read: letters a to z folded, otherwise ordinal.
void SortOptionNames(std::vector<std::wstring>& names);

// The name for a new entry among existing value names: "OPEN" when there is none, "OPEN1"
// after a lone "OPEN", else one above the number of the last numbered entry in sorted order.
// Names that begin with "OPEN" but carry no number after it are not Excel's entries and are
// passed over. When the sorted order leads to a name that exists (OPEN10 sorts before OPEN9),
// the name is one above the highest number present: an existing entry is never chosen.
std::wstring ChooseOpenValueName(std::vector<std::wstring> names);

// Adds the entry for prog_id under a new name, when version is 10 or more, the options key
// exists (it is never created) and no entry names prog_id yet. Opens the key in registry, which
// ends with no key open.
void RegisterXLAutomationAddIn(platform::Registry& registry, std::wstring_view prog_id, int version);

// Removes the first entry, in sorted order, whose text holds prog_id in double quotation marks
// (a ProgID that merely begins with it is another add-in's). Same conditions as registration;
// a value of another type than text is nobody's entry and is passed over.
void UnregisterXLAutomationAddIn(platform::Registry& registry, std::wstring_view prog_id, int version);
// As UnregisterXLAutomationAddIn, but removes every such entry, not only the first.
void UnregisterEveryXLAutomationAddIn(platform::Registry& registry, std::wstring_view prog_id, int version);

}  // namespace office
