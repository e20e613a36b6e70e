// The Office hosts both frameworks serve: their kinds, names, ProgIDs, application
// interfaces and main window classes.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace office {

// Host kinds, ordinals 0 to 8 in this order.
enum TvntOfficeHostApp : int {
  ohaExcel,
  ohaWord,
  ohaOutlook,
  ohaPowerPoint,
  ohaAccess,
  ohaProject,
  ohaFrontPage,
  ohaMapPoint,
  ohaVisio,
};

inline constexpr int kHostCount = 9;

// A set of host kinds: bit n for ordinal n.
using TvntHostAppSet = std::uint16_t;

constexpr TvntHostAppSet HostSet(TvntOfficeHostApp kind) noexcept { return TvntHostAppSet(1u << kind); }
// HostSet({ohaExcel, ohaWord}).
constexpr TvntHostAppSet HostSet(std::initializer_list<TvntOfficeHostApp> kinds) noexcept {
  unsigned bits = 0;
  for (TvntOfficeHostApp kind : kinds) bits |= 1u << kind;
  return TvntHostAppSet(bits);
}
constexpr bool Contains(TvntHostAppSet set, TvntOfficeHostApp kind) noexcept { return (set & HostSet(kind)) != 0; }

struct HostInfo {
  TvntOfficeHostApp kind;
  std::wstring_view name;          // "Excel", "MS Project", ...: the add-in key's host part
  std::wstring_view prog_id;       // "Excel.Application"
  GUID application_iid;            // the host's application interface
  std::wstring_view window_class;  // the main window's class, empty when the host has none to find
};

// "…" in the table below stands for -0000-0000-C000-000000000046, Office's own suffix.
#define VNT_OFFICE_IID(l, w1) \
  GUID { l, w1, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } }

inline constexpr std::array<HostInfo, kHostCount> kHosts{{
    {ohaExcel, L"Excel", L"Excel.Application", VNT_OFFICE_IID(0x000208D5, 0x0000), L"XLMAIN"},
    {ohaWord, L"Word", L"Word.Application", VNT_OFFICE_IID(0x00020970, 0x0000), L""},
    {ohaOutlook, L"Outlook", L"Outlook.Application", VNT_OFFICE_IID(0x00063001, 0x0000), L""},
    {ohaPowerPoint, L"PowerPoint", L"PowerPoint.Application",
     GUID{0x91493442, 0x5A91, 0x11CF, {0x87, 0x00, 0x00, 0xAA, 0x00, 0x60, 0x26, 0x3B}}, L""},
    {ohaAccess, L"Access", L"Access.Application",
     GUID{0x68CCE6C0, 0x6129, 0x101B, {0xAF, 0x4E, 0x00, 0xAA, 0x00, 0x3F, 0x0F, 0x07}}, L""},
    {ohaProject, L"MS Project", L"MSProject.Application", VNT_OFFICE_IID(0x00020AFF, 0x0000), L""},
    {ohaFrontPage, L"FrontPage", L"FrontPage.Application",
     GUID{0x04DF1014, 0x7007, 0x11D1, {0x83, 0xBC, 0x00, 0x60, 0x97, 0xAB, 0xE6, 0x75}}, L""},
    {ohaMapPoint, L"MapPoint", L"MapPoint.Application",
     GUID{0xD6D389CE, 0x1781, 0x47A0, {0x89, 0x84, 0x43, 0x49, 0x68, 0x7F, 0x65, 0xD6}}, L""},
    {ohaVisio, L"Visio", L"Visio.Application", VNT_OFFICE_IID(0x000D0700, 0x0000), L"VISIOA"},
}};

constexpr const HostInfo& Host(TvntOfficeHostApp kind) noexcept { return kHosts[static_cast<size_t>(kind)]; }

// The kind for an ordinal 0..8, none otherwise.
std::optional<TvntOfficeHostApp> HostFromOrdinal(int ordinal) noexcept;

}  // namespace office
