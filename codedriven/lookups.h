// The look-ups every part of the code-driven framework shares: the control kinds with their
// kind names, how a host's command bar collection is obtained, and how a bar is found by name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "com/dispatch.h"
#include "office/command_bars.h"
#include "office/hosts.h"

namespace vrk {

using office::TvntHostAppSet;
using office::TvntOfficeHostApp;

// Kind indices of the controls the add-in makes by code.
enum TvrkControlKind : int { ckButton, ckEdit, ckDropDown, ckComboBox, ckPopup };
inline constexpr int kControlKindCount = 5;

// "BTN", "EDT", "DROPDOWN", "CBOX", "POPUP"; an index outside the table gives "BTN".
std::string ControlKindName(int kind);
// The host control type (msoControlButton, ...) of a kind index; a bad index counts as a button.
long ControlTypeOfKind(int kind);
// The kind index of a kind name, compared upper-cased; a name that matches none is a button.
int KindOfKindName(std::string_view name);
// The host control type of a kind name, by KindOfKindName.
long ControlTypeOfKindName(std::string_view name);

// Splits "<kind name>:<tag>" at its first ':': the kind name trimmed of blanks, the tag as it
// stands. A text without ':' is all kind name with an empty tag.
struct KindAndTag {
  std::string kind_name;
  std::string tag;
};
KindAndTag SplitKindAndTag(std::string_view entry);

// The items of a "CmdBars" or "CtrlTags" list, as unregistration reads them back: the text is
// cut at each "\" (dropped), every item trimmed of blanks; an empty item between two
// separators stays in the list (its user skips it), a trailing blank rest does not.
std::vector<std::wstring> SplitListItems(std::wstring_view list);

// One "CtrlTags" item split at its first ':' into kind name and tag, both trimmed of blanks;
// an item without ':' is all kind name, with an empty tag.
struct RecordedControl {
  std::wstring kind_name;
  std::wstring tag;
};
RecordedControl SplitRecordedControl(std::wstring_view item);

// Whether a bar name or control tag can be recorded in a list and read back as it was: not
// empty, no "\" (the separator), no blank at either end (the reader trims).
bool IsRecordableText(std::wstring_view text) noexcept;

// The order in which a host application is asked for each host's interface.
inline constexpr TvntOfficeHostApp kHostDetectionOrder[] = {
    office::ohaWord,       office::ohaExcel,     office::ohaOutlook,  office::ohaAccess, office::ohaProject,
    office::ohaPowerPoint, office::ohaFrontPage, office::ohaMapPoint, office::ohaVisio,
};
// The kind of the host whose application this is: the first in kHostDetectionOrder whose
// application interface it answers; none for an empty value or an object that answers none.
std::optional<TvntOfficeHostApp> DetectHostKind(const com::Dispatch& application);

// A host's command bar collection: Outlook's active window's when an inspector or explorer
// is open (none otherwise; a failing read raises), none for MapPoint, the application's
// CommandBars for the others (none when that read fails).
office::CommandBars FetchCommandBars(TvntOfficeHostApp kind, const com::Dispatch& host_app);

// The first bar of bars whose Name equals name (8-bit text, ASCII letters upper-cased) or,
// failing that, whose NameLocal (ASCII letters upper-cased) equals name upper-cased by the full
// Unicode rules. Names the system's code page cannot hold compare as wide texts, folded alike.
// None when nothing matches or bars is none; failed host calls raise.
office::CommandBar FindCommandBar(const std::wstring& name, const office::CommandBars& bars);

// Start modes of an add-in key's "VNTStartMode".
enum TvrkStartMode : int { smFirstStart, smNormal, smUninstall };
// "FIRSTSTART", "NORMAL", "UNINSTALL".
std::wstring StartModeText(TvrkStartMode mode);
// The stored text upper-cased and compared exactly; anything else is a first start.
TvrkStartMode StartModeFromText(std::wstring_view text);

}  // namespace vrk
