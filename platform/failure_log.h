// Where a failure goes that its caller may only answer with a code (a registration that
// fails answers regsvr32 E_FAIL and shows nothing): one line in a log file under the user's
// local application data, so the add-in's author can read why.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The log file: %LOCALAPPDATA%\vnt\failures.log (%TEMP% when LOCALAPPDATA is not set).
std::wstring FailureLogPath();

// Appends "<local time> <what>: <reason>" to the log. A log past 64 KB is moved aside as
// failures.old.log first, so it never grows without bound. Never raises: a failure that
// cannot be written has nowhere else to go.
void LogFailure(std::wstring_view what, std::wstring_view reason) noexcept;

}  // namespace platform
