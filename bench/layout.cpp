#include "bench/layout.h"

#include <cstdio>
#include <iterator>

namespace bench {

const wchar_t* KindName(Kind kind) {
  switch (kind) {
    case Kind::kEdit:
      return L"edit";
    case Kind::kDropDown:
      return L"dropdown";
    case Kind::kComboBox:
      return L"combobox";
    case Kind::kButton:
      return L"button";
    case Kind::kPopup:
      return L"popup";
  }
  return L"?";
}

bool HasEvent(Kind kind) { return kind != Kind::kPopup; }

namespace {

std::wstring Numbered(const std::wstring& prefix, size_t number) {
  wchar_t digits[16];
  swprintf(digits, 16, L"%05zu", number);
  return prefix + digits;
}

}  // namespace

Layout MakeLayout(int count, const std::wstring& prefix, const std::wstring& bar_prefix) {
  Layout layout;
  for (int i = 0; i < kBars; ++i) layout.bars.push_back(bar_prefix + L" " + std::to_wstring(i + 1));
  const size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
  constexpr size_t kinds = std::size(kMix);
  size_t turn = 0;
  int top_level = 0;
  auto add = [&](Kind kind, int bar, int parent) {
    const size_t number = layout.controls.size() + 1;
    layout.controls.push_back({kind, bar, parent, Numbered(prefix, number),
                               std::wstring(KindName(kind)) + L" " + std::to_wstring(number)});
  };
  while (layout.controls.size() < wanted) {
    const Kind kind = kMix[turn++ % kinds];
    const int bar = top_level++ % kBars;
    add(kind, bar, -1);
    if (kind != Kind::kPopup) continue;
    const int popup = static_cast<int>(layout.controls.size()) - 1;
    for (int child = 0; child < kPopupChildren && layout.controls.size() < wanted;) {
      const Kind nested = kMix[turn++ % kinds];
      if (nested == Kind::kPopup) continue;  // one level of popups is enough to measure
      add(nested, bar, popup);
      ++child;
    }
  }
  return layout;
}

}  // namespace bench
