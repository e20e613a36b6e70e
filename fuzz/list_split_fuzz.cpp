// "CmdBars" / "CtrlTags" list splitting of the code-driven framework: whatever the registry
// holds splits into trimmed items without separators, the split is stable, and every list
// made only of recordable names and "KIND:TAG" items splits back into exactly those.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codedriven/lookups.h"
#include "fuzz/check.h"

namespace {

bool IsBlank(wchar_t c) { return c <= L' '; }

bool Trimmed(std::wstring_view text) { return text.empty() || (!IsBlank(text.front()) && !IsBlank(text.back())); }

std::string Shown(std::wstring_view text) {
  std::string out;
  for (wchar_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "#" + std::to_string(static_cast<std::uint32_t>(c));
    }
  }
  return out;
}

// Mode byte even: one character per byte, so blanks, "\" and ":" come often; odd: UTF-16
// units, two bytes each, as the registry holds them.
std::wstring Decode(const std::uint8_t* data, std::size_t size) {
  std::wstring text;
  if (size == 0) return text;
  const bool wide = (data[0] & 1) != 0;
  for (std::size_t i = 1; i < size;) {
    if (wide && i + 1 < size) {
      text += static_cast<wchar_t>(data[i] | data[i + 1] << 8);
      i += 2;
    } else {
      text += static_cast<wchar_t>(data[i]);
      ++i;
    }
  }
  return text;
}

// The list as the factory records it: every item followed by "\".
std::wstring Joined(const std::vector<std::wstring>& items) {
  std::wstring list;
  for (const std::wstring& item : items) list += item + L'\\';
  return list;
}

void CheckSplit(const std::wstring& list) {
  const std::vector<std::wstring> items = vrk::SplitListItems(list);
  for (const std::wstring& item : items) {
    fuzz::Require(item.find(L'\\') == std::wstring::npos, "an item holds the separator", [&] { return Shown(list); });
    fuzz::Require(Trimmed(item), "an item keeps blanks at an end", [&] { return Shown(list); });
  }
  fuzz::Require(vrk::SplitListItems(Joined(items)) == items, "splitting the rejoined items gives others",
                [&] { return Shown(list); });

  std::vector<std::wstring> bars;
  std::vector<std::wstring> controls;
  for (const std::wstring& item : items) {
    const vrk::RecordedControl control = vrk::SplitRecordedControl(item);
    fuzz::Require(control.kind_name.find(L':') == std::wstring::npos, "a kind name holds ':'",
                  [&] { return Shown(item); });
    fuzz::Require(Trimmed(control.kind_name) && Trimmed(control.tag), "a kind or tag keeps blanks",
                  [&] { return Shown(item); });
    if (vrk::IsRecordableText(item)) bars.push_back(item);
    const std::size_t colon = item.find(L':');
    if (colon != std::wstring::npos && vrk::IsRecordableText(item.substr(0, colon)) &&
        vrk::IsRecordableText(item.substr(colon + 1))) {
      controls.push_back(item);
    }
  }
  fuzz::Require(vrk::SplitListItems(Joined(bars)) == bars, "recorded bar names do not read back",
                [&] { return Shown(list); });
  const std::vector<std::wstring> read_controls = vrk::SplitListItems(Joined(controls));
  fuzz::Require(read_controls == controls, "recorded control items do not read back", [&] { return Shown(list); });
  for (const std::wstring& item : controls) {
    const vrk::RecordedControl control = vrk::SplitRecordedControl(item);
    fuzz::Require(control.kind_name + L':' + control.tag == item, "a recorded control item splits into others",
                  [&] { return Shown(item); });
  }
}

void CheckRecordable(const std::wstring& text) {
  if (!vrk::IsRecordableText(text)) return;
  fuzz::Require(!text.empty() && text.find(L'\\') == std::wstring::npos && Trimmed(text),
                "text that cannot be read back counts as recordable", [&] { return Shown(text); });
  fuzz::Require(vrk::SplitListItems(text + L'\\') == std::vector<std::wstring>{text},
                "a recordable name does not read back alone", [&] { return Shown(text); });
}

// The 8-bit "KIND:TAG" entries of the control definitions and their kind names.
void CheckKindAndTag(const std::uint8_t* data, std::size_t size) {
  const std::string entry(reinterpret_cast<const char*>(data), size);
  const vrk::KindAndTag parts = vrk::SplitKindAndTag(entry);
  fuzz::Require(parts.kind_name.find(':') == std::string::npos, "an entry's kind name holds ':'",
                [&] { return entry; });
  const std::size_t colon = entry.find(':');
  fuzz::Require(colon == std::string::npos ? parts.tag.empty() : parts.tag == entry.substr(colon + 1),
                "an entry's tag is not what follows its first ':'", [&] { return entry; });
  const int kind = vrk::KindOfKindName(parts.kind_name);
  fuzz::Require(kind >= 0 && kind < vrk::kControlKindCount, "a kind name maps outside the kinds",
                [&] { return entry; });
  fuzz::Require(vrk::KindOfKindName(vrk::ControlKindName(kind)) == kind, "a kind's name maps to another kind",
                [&] { return entry; });
  fuzz::Require(vrk::ControlTypeOfKindName(parts.kind_name) == vrk::ControlTypeOfKind(kind),
                "a kind name's control type differs from its kind's", [&] { return entry; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring list = Decode(data, size);
  CheckSplit(list);
  CheckRecordable(list);
  CheckKindAndTag(data, size);
  return 0;
}
