// The controls the benchmark's add-ins make: N controls of mixed kinds spread over a few
// bars, some inside popups. Both add-ins and the benchmark program build the same layout
// from N, so every control is known by its tag on both sides.
#pragma once

#include <string>
#include <vector>

namespace bench {

enum class Kind { kEdit, kDropDown, kComboBox, kButton, kPopup };

// The kinds take turns in this order; a kind joins the mix by one line here.
inline constexpr Kind kMix[] = {
    Kind::kEdit,
    Kind::kDropDown,
    Kind::kComboBox,
    Kind::kButton,
    Kind::kPopup,
};
// A fixed number of bars, so that finding a bar costs the same at every size.
inline constexpr int kBars = 5;
// Controls placed inside each popup (the popup's turn is followed by these).
inline constexpr int kPopupChildren = 3;
// List entries of each drop-down list and combo box.
inline constexpr int kListItems = 3;

const wchar_t* KindName(Kind kind);
// Whether the user's action on the kind reaches an event handler (popups only open).
bool HasEvent(Kind kind);

struct ControlSpec {
  Kind kind;
  int bar;     // index into Layout::bars
  int parent;  // index into Layout::controls of the popup holding it, -1 on the bar itself
  std::wstring tag;
  std::wstring caption;
};

struct Layout {
  std::vector<std::wstring> bars;
  std::vector<ControlSpec> controls;  // parents before their children
};

// count controls (popups count as controls), tags "<prefix><number>", bars "<bar_prefix> <n>".
Layout MakeLayout(int count, const std::wstring& prefix, const std::wstring& bar_prefix);

}  // namespace bench
