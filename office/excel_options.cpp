#include "office/excel_options.h"

#include <algorithm>
#include <optional>

#include "platform/win32_error.h"

namespace office {

namespace {

constexpr std::wstring_view kOpen = L"OPEN";

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool LessFolded(const std::wstring& a, const std::wstring& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](wchar_t x, wchar_t y) { return AsciiUpper(x) < AsciiUpper(y); });
}

bool SameFolded(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

bool BeginsWithOpen(std::wstring_view name) {
  return name.size() >= kOpen.size() && SameFolded(name.substr(0, kOpen.size()), kOpen);
}

// The number of an entry name: 0 for "OPEN" itself, n for "OPEN<n>"; none for any other name.
std::optional<int> EntryNumber(std::wstring_view name) {
  if (!BeginsWithOpen(name)) return std::nullopt;
  const std::wstring_view digits = name.substr(kOpen.size());
  if (digits.empty()) return 0;
  if (digits.size() > 9) return std::nullopt;
  int value = 0;
  for (wchar_t c : digits) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + (c - L'0');
  }
  return value;
}

std::wstring EntryName(int number) { return number == 0 ? std::wstring(kOpen) : std::wstring(kOpen) + std::to_wstring(number); }

// Whether the entry value `name` holds prog_id in double quotation marks (a ProgID that merely
// begins with it is another add-in's); a value of another type than text is nobody's entry.
bool NamesAddIn(const platform::Registry& registry, const std::wstring& name, const std::wstring& quoted) {
  if (!BeginsWithOpen(name)) return false;
  std::optional<std::wstring> text;
  try {
    text = registry.TryReadString(name);
  } catch (const platform::Win32Error&) {
    return false;
  }
  return text && text->find(quoted) != std::wstring::npos;
}

// Removes the entries naming prog_id in sorted order: the first only, or all of them.
void RemoveEntries(platform::Registry& registry, std::wstring_view prog_id, int version, bool all) {
  if (version < kFirstAutomationAddInVersion) return;
  if (!registry.OpenKey(ExcelOptionsKey(version), false)) return;
  std::vector<std::wstring> names = registry.GetValueNames();
  SortOptionNames(names);
  const std::wstring quoted = L"\"" + std::wstring(prog_id) + L"\"";
  for (const std::wstring& name : names) {
    if (!NamesAddIn(registry, name, quoted)) continue;
    registry.DeleteValue(name);
    if (!all) break;
  }
  registry.CloseKey();
}

}  // namespace

std::wstring ExcelOptionsKey(int major_version) {
  return L"\\Software\\Microsoft\\Office\\" + std::to_wstring(major_version) + L".0\\Excel\\Options";
}

std::wstring AutomationAddInEntry(std::wstring_view prog_id) { return L"/A \"" + std::wstring(prog_id) + L"\""; }

void SortOptionNames(std::vector<std::wstring>& names) { std::stable_sort(names.begin(), names.end(), LessFolded); }

std::wstring ChooseOpenValueName(std::vector<std::wstring> names) {
  SortOptionNames(names);
  std::optional<int> last;
  int highest = -1;
  for (const std::wstring& name : names) {
    if (const std::optional<int> number = EntryNumber(name)) {
      last = number;
      highest = std::max(highest, *number);
    }
  }
  if (!last) return EntryName(0);
  const std::wstring chosen = EntryName(*last + 1);
  const bool taken = std::any_of(names.begin(), names.end(), [&](const std::wstring& name) { return SameFolded(name, chosen); });
  return taken ? EntryName(highest + 1) : chosen;
}

void RegisterXLAutomationAddIn(platform::Registry& registry, std::wstring_view prog_id, int version) {
  if (version < kFirstAutomationAddInVersion) return;
  if (!registry.OpenKey(ExcelOptionsKey(version), false)) return;
  const std::vector<std::wstring> names = registry.GetValueNames();
  // Registered again: the entry made the first time still loads it; a second would load it twice.
  const std::wstring quoted = L"\"" + std::wstring(prog_id) + L"\"";
  const bool listed =
      std::any_of(names.begin(), names.end(), [&](const std::wstring& name) { return NamesAddIn(registry, name, quoted); });
  if (!listed) registry.WriteString(ChooseOpenValueName(names), AutomationAddInEntry(prog_id));
  registry.CloseKey();
}

void UnregisterXLAutomationAddIn(platform::Registry& registry, std::wstring_view prog_id, int version) {
  RemoveEntries(registry, prog_id, version, false);
}

void UnregisterEveryXLAutomationAddIn(platform::Registry& registry, std::wstring_view prog_id, int version) {
  RemoveEntries(registry, prog_id, version, true);
}

}  // namespace office
