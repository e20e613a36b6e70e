#include "officesim/exe/host_programs.h"

#include <windows.h>

#include <array>
#include <string>

namespace officesim {

namespace {

// Excel's and Visio's classes are the ones the frameworks search for (office::kHosts); the
// others only need to look like a host's.
constexpr std::array<HostProgram, office::kHostCount> kPrograms{{
    {office::ohaExcel, L"EXCEL.EXE", L"XLMAIN", L"Microsoft Excel - Book1"},
    {office::ohaWord, L"WINWORD.EXE", L"OpusApp", L"Document1 - Microsoft Word"},
    {office::ohaOutlook, L"OUTLOOK.EXE", L"rctrl_renwnd32", L"Inbox - Microsoft Outlook"},
    {office::ohaPowerPoint, L"POWERPNT.EXE", L"PPTFrameClass", L"Microsoft PowerPoint - [Presentation1]"},
    {office::ohaAccess, L"MSACCESS.EXE", L"OMain", L"Microsoft Access"},
    {office::ohaProject, L"WINPROJ.EXE", L"JWinproj-WhimperMainClass", L"Microsoft Project - Project1"},
    {office::ohaFrontPage, L"FRONTPG.EXE", L"FrontPageExplorerWindow40", L"Microsoft FrontPage"},
    {office::ohaMapPoint, L"MAPPOINT.EXE", L"MapPointMainWindow", L"Map - Microsoft MapPoint"},
    {office::ohaVisio, L"VISIO.EXE", L"VISIOA", L"Microsoft Visio - Drawing1"},
}};

// Indexed by kind; Excel's and Visio's classes are office::kHosts' own.
constexpr bool ClassesAgreeWithOffice() {
  for (size_t i = 0; i < kPrograms.size(); ++i) {
    const HostProgram& program = kPrograms[i];
    if (static_cast<size_t>(program.kind) != i) return false;
    const std::wstring_view wanted = office::Host(program.kind).window_class;
    if (!wanted.empty() && wanted != program.window_class) return false;
  }
  return true;
}
static_assert(ClassesAgreeWithOffice(), "out of order, or a main window class the frameworks would not find");

bool SameText(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

std::wstring_view FileNameOf(std::wstring_view path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

std::wstring_view WithoutExe(std::wstring_view name) {
  constexpr std::wstring_view kExe = L".exe";
  if (name.size() > kExe.size() && SameText(name.substr(name.size() - kExe.size()), kExe)) {
    return name.substr(0, name.size() - kExe.size());
  }
  return name;
}

}  // namespace

const HostProgram& ProgramOf(office::TvntOfficeHostApp kind) noexcept { return kPrograms[static_cast<size_t>(kind)]; }

std::optional<office::TvntOfficeHostApp> HostFromName(std::wstring_view name) {
  const std::wstring_view base = WithoutExe(FileNameOf(name));
  for (const HostProgram& program : kPrograms) {
    if (SameText(base, WithoutExe(program.exe)) || SameText(name, office::Host(program.kind).name)) {
      return program.kind;
    }
  }
  return std::nullopt;
}

}  // namespace officesim
