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

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Blanks as the list reader trims them: spaces, tabs and the other control characters.
bool IsBlank(wchar_t c) noexcept { return c <= L' '; }

std::wstring_view TrimListBlanks(std::wstring_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A wanted bar name, ready to be compared with the bars' names: as 8-bit text with the letters
// a to z upper-cased when the code page holds both names; otherwise by the wide texts, folded
// the same way, since every character the code page lacks becomes its default character and
// two different names would compare equal.
class BarNameKey {
 public:
  explicit BarNameKey(const std::wstring& wanted)
      : fits_(platform::FitsAnsi(wanted)),
        narrow_(fits_ ? platform::AsciiUpper(platform::ToAnsi(wanted)) : std::string()),
        wide_(platform::AsciiUpper(wanted)) {}

  bool Matches(const std::wstring& bar_name) const {
    if (fits_ && platform::FitsAnsi(bar_name)) return platform::AsciiUpper(platform::ToAnsi(bar_name)) == narrow_;
    return platform::AsciiUpper(bar_name) == wide_;
  }

 private:
  bool fits_;
  std::string narrow_;
  std::wstring wide_;
};

}  // namespace

std::string ControlKindName(int kind) { return Kind(kind).name; }

long ControlTypeOfKind(int kind) { return Kind(kind).control_type; }

int KindOfKindName(std::string_view name) {
  const std::string upper = platform::AsciiUpper(name);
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

std::vector<std::wstring> SplitListItems(std::wstring_view list) {
  std::vector<std::wstring> items;
  std::wstring_view rest = TrimListBlanks(list);
  while (!rest.empty()) {
    const size_t separator = rest.find(L'\\');
    if (separator == std::wstring_view::npos) {
      items.emplace_back(rest);
      break;
    }
    items.emplace_back(TrimListBlanks(rest.substr(0, separator)));
    rest = TrimListBlanks(rest.substr(separator + 1));
  }
  return items;
}

RecordedControl SplitRecordedControl(std::wstring_view item) {
  const size_t colon = item.find(L':');
  if (colon == std::wstring_view::npos) return {std::wstring(TrimListBlanks(item)), {}};
  return {std::wstring(TrimListBlanks(item.substr(0, colon))), std::wstring(TrimListBlanks(item.substr(colon + 1)))};
}

bool IsRecordableText(std::wstring_view text) noexcept {
  return !text.empty() && text.find(L'\\') == std::wstring_view::npos && !IsBlank(text.front()) &&
         !IsBlank(text.back());
}

std::optional<TvntOfficeHostApp> DetectHostKind(const com::Dispatch& application) {
  if (application.empty()) return std::nullopt;
  for (const TvntOfficeHostApp kind : kHostDetectionOrder) {
    if (!com::Dispatch::TryFromUnknown(application.get(), office::Host(kind).application_iid).empty()) return kind;
  }
  return std::nullopt;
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
  const BarNameKey name_key(name);
  // The local name is folded a to z only, the wanted name in full.
  const BarNameKey local_key(platform::UnicodeUpper(name));
  const long count = bars.Count();
  for (long i = 1; i <= count; ++i) {
    office::CommandBar bar = bars.Item(i);
    if (name_key.Matches(bar.Name())) return bar;
    if (local_key.Matches(bar.NameLocal())) return bar;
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
  const std::wstring upper = platform::AsciiUpper(text);
  if (upper == L"NORMAL") return smNormal;
  if (upper == L"UNINSTALL") return smUninstall;
  return smFirstStart;
}

}  // namespace vrk
