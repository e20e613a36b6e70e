#include "codedriven/lookups.h"

#include <windows.h>

#include <array>

#include "com/error.h"
#include "office/office_iids.h"
#include "platform/text.h"

namespace vrk {
namespace {

struct KindInfo {
  const char* name;
  long control_type;
};

constexpr std::array<KindInfo, kControlKindCount> kKinds{{
    {"BTN", office::msoControlButton},
    {"EDT", office::msoControlEdit},
    {"DROPDOWN", office::msoControlDropdown},
    {"CBOX", office::msoControlComboBox},
    {"POPUP", office::msoControlPopup},
}};

const KindInfo& Kind(int kind) noexcept {
  return kind >= 0 && kind < kControlKindCount ? kKinds[static_cast<size_t>(kind)] : kKinds[ckButton];
}

std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::wstring AsciiUpper(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

// Upper case by the system's full Unicode rules (not only ASCII letters).
std::wstring UnicodeUpper(std::wstring text) {
  if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string ControlKindName(int kind) { return Kind(kind).name; }

long ControlTypeOfKind(int kind) { return Kind(kind).control_type; }

int KindOfKindName(std::string_view name) {
  const std::string upper = AsciiUpper(std::string(name));
  for (int kind = 0; kind < kControlKindCount; ++kind) {
    if (upper == kKinds[static_cast<size_t>(kind)].name) return kind;
  }
  return ckButton;
}

long ControlTypeOfKindName(std::string_view name) { return ControlTypeOfKind(KindOfKindName(name)); }

KindAndTag SplitKindAndTag(std::string_view entry) {
  const size_t colon = entry.find(':');
  if (colon == std::string_view::npos) return {std::string(TrimBlanks(entry)), {}};
  return {std::string(TrimBlanks(entry.substr(0, colon))), std::string(entry.substr(colon + 1))};
}

office::CommandBars FetchCommandBars(TvntOfficeHostApp kind, const com::Dispatch& host_app) {
  if (host_app.empty() || kind == office::ohaMapPoint) return {};
  if (kind == office::ohaOutlook) {
    // Outlook without a window has no bars to offer; a failing read here is the caller's.
    const com::Dispatch inspectors = com::Dispatch::FromVariant(host_app.Get(L"Inspectors"), IID_IDispatch);
    const com::Dispatch explorers = com::Dispatch::FromVariant(host_app.Get(L"Explorers"), IID_IDispatch);
    if (inspectors.Get(L"Count").ToLong() <= 0 && explorers.Get(L"Count").ToLong() <= 0) return {};
    // ActiveWindow is a method of Outlook's application, not a property.
    const com::Dispatch window = com::Dispatch::FromVariant(host_app.Call(L"ActiveWindow"), IID_IDispatch);
    return office::CommandBars::From(window.Get(L"CommandBars"));
  }
  try {
    return office::CommandBars::TryFrom(host_app.Get(L"CommandBars"));
  } catch (const com::Error&) {
    return {};
  }
}

office::CommandBar FindCommandBar(const std::wstring& name, const office::CommandBars& bars) {
  if (bars.empty()) return {};
  const std::string name_key = AsciiUpper(platform::ToAnsi(name));
  // The local name is folded a to z only, the wanted name in full, both as 8-bit text.
  const std::string local_key = platform::ToAnsi(UnicodeUpper(name));
  const long count = bars.Count();
  for (long i = 1; i <= count; ++i) {
    office::CommandBar bar = bars.Item(i);
    if (AsciiUpper(platform::ToAnsi(bar.Name())) == name_key) return bar;
    if (AsciiUpper(platform::ToAnsi(bar.NameLocal())) == local_key) return bar;
  }
  return {};
}

std::wstring StartModeText(TvrkStartMode mode) {
  switch (mode) {
    case smNormal: return L"NORMAL";
    case smUninstall: return L"UNINSTALL";
    case smFirstStart: break;
  }
  return L"FIRSTSTART";
}

TvrkStartMode StartModeFromText(std::wstring_view text) {
  const std::wstring upper = AsciiUpper(std::wstring(text));
  if (upper == L"NORMAL") return smNormal;
  if (upper == L"UNINSTALL") return smUninstall;
  return smFirstStart;
}

}  // namespace vrk
