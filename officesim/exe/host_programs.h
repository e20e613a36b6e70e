// The nine host programs: which host an executable is, and how its main window looks.
#pragma once

#include <optional>
#include <string_view>

#include "office/hosts.h"

namespace officesim {

struct HostProgram {
  office::TvntOfficeHostApp kind;
  std::wstring_view exe;           // "EXCEL.EXE"
  std::wstring_view window_class;  // the main window's class
  std::wstring_view caption;       // the main window's caption at start
};

const HostProgram& ProgramOf(office::TvntOfficeHostApp kind) noexcept;

// The host a name stands for, case-insensitively: an executable's file name with or without
// its folder and ".EXE" ("C:\bin\excel.exe", "WINWORD"), or the host's own name ("Excel",
// "MS Project"). None for anything else.
std::optional<office::TvntOfficeHostApp> HostFromName(std::wstring_view name);

}  // namespace officesim
