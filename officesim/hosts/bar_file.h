// The file in the user's profile a host keeps its command bars in between sessions: read at
// start-up before the add-ins load, written at shutdown once they are gone.
#pragma once

#include <string>
#include <vector>

#include "office/hosts.h"
#include "officesim/commandbars/command_bars.h"

namespace officesim {

// %APPDATA%\vnt-officesim\<host name>.bars; empty when the profile has no application data
// folder (the bars are then not kept).
std::wstring ProfileBarFile(office::TvntOfficeHostApp kind);

// Adds the file's bars to bars, a fresh set. A missing file is no state. A file that cannot
// be read or loaded changes nothing in bars: it is moved aside to <file>.bad (replacing an
// earlier one, so that the next shutdown does not overwrite it unseen) and a line saying so
// goes to problems.
void RestoreBars(const std::wstring& file, CommandBarModel& bars, std::vector<std::wstring>& problems);

// Writes the custom state of bars to the file, replacing it whole (never a half-written file),
// and makes the file's folder when it is missing. A failure goes to problems.
void KeepBars(const std::wstring& file, const CommandBarModel& bars, std::vector<std::wstring>& problems);

}  // namespace officesim
