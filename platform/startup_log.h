// The add-ins' start-up log on disk: one UTF-8 text file per add-in under the user's local
// application data, holding the last few runs of the add-in. A run begins with a header line
// ("== ..."); its other lines are indented. The file never holds more than kLogRuns runs of at
// most kLogLinesPerRun lines each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr size_t kLogRuns = 5;
inline constexpr size_t kLogLinesPerRun = 2000;

// "%LOCALAPPDATA%\vnt\logs\<name>.log"; the folders are made when missing. Empty when the
// user has no local application data folder. Characters a file name cannot hold become "_".
std::wstring StartupLogPath(std::wstring_view name);

// Starts a new run in the file: keeps the last kLogRuns - 1 runs, then writes header as the
// new run's first line. False when the file cannot be written (nothing is thrown).
bool BeginLogRun(const std::wstring& path, std::wstring_view header) noexcept;

// Appends one line of the current run. False when the file cannot be written.
bool AppendLogLine(const std::wstring& path, std::wstring_view line) noexcept;

// The runs in the file, oldest first, each as its lines (the header first, indentation
// removed). Lines before the first header are dropped; a missing file has no runs.
std::vector<std::vector<std::wstring>> ReadLogRuns(const std::wstring& path);

}  // namespace platform
