// The bars each host starts with: a small table per host, enough for add-ins to find the
// menus and controls they hook into (Tools, the standard toolbar) by name and by Id.
#include <span>
#include <vector>

#include "officesim/commandbars/arguments.h"
#include "officesim/commandbars/model.h"

namespace officesim::commandbars {
namespace {

using office::msoControlButton;
using office::msoControlComboBox;
using office::msoControlPopup;

// One control of a bar, in order; depth 1 is on the bar, depth 2 inside the popup above it.
struct Entry {
  int depth;
  long type;
  long id;
  const wchar_t* caption;
};

struct BuiltInBar {
  const wchar_t* name;
  long position;
  bool visible;
  long row_index;
  std::vector<Entry> controls;
};

constexpr long kButton = msoControlButton;
constexpr long kPopup = msoControlPopup;
constexpr long kCombo = msoControlComboBox;

const std::vector<Entry> kFile = {{1, kPopup, 30002, L"&File"},  {2, kButton, 18, L"&New..."},
                                  {2, kButton, 23, L"&Open..."}, {2, kButton, 106, L"&Close"},
                                  {2, kButton, 3, L"&Save"},     {2, kButton, 748, L"Save &As..."},
                                  {2, kButton, 4, L"&Print..."}, {2, kButton, 752, L"E&xit"}};
const std::vector<Entry> kEdit = {{1, kPopup, 30003, L"&Edit"}, {2, kButton, 128, L"&Undo"},
                                  {2, kButton, 21, L"Cu&t"},    {2, kButton, 19, L"&Copy"},
                                  {2, kButton, 22, L"&Paste"},  {2, kButton, 1849, L"&Find..."}};
const std::vector<Entry> kView = {{1, kPopup, 30004, L"&View"}, {2, kButton, 178, L"Full Scr&een"}};
const std::vector<Entry> kInsert = {
    {1, kPopup, 30005, L"&Insert"}, {2, kButton, 296, L"&Rows"}, {2, kButton, 297, L"&Columns"}};
const std::vector<Entry> kFormat = {{1, kPopup, 30006, L"F&ormat"}, {2, kButton, 855, L"C&ells..."}};
const std::vector<Entry> kTools = {{1, kPopup, 30007, L"&Tools"},     {2, kButton, 2, L"&Spelling..."},
                                   {2, kPopup, 30017, L"&Macro"},     {3, kButton, 186, L"&Macros..."},
                                   {2, kButton, 943, L"Add-&Ins..."}, {2, kButton, 522, L"&Options..."}};
const std::vector<Entry> kData = {{1, kPopup, 30011, L"&Data"}, {2, kButton, 928, L"&Sort..."}};
const std::vector<Entry> kTable = {{1, kPopup, 30094, L"T&able"}, {2, kButton, 1276, L"&Insert Table..."}};
const std::vector<Entry> kActions = {{1, kPopup, 30131, L"&Actions"}, {2, kButton, 1836, L"&New Mail Message"}};
const std::vector<Entry> kWindow = {{1, kPopup, 30009, L"&Window"}, {2, kButton, 303, L"&New Window"}};
const std::vector<Entry> kHelp = {
    {1, kPopup, 30010, L"&Help"}, {2, kButton, 984, L"&Contents"}, {2, kButton, 927, L"&About"}};

const std::vector<Entry> kStandard = {
    {1, kButton, 2520, L"&New"}, {1, kButton, 23, L"&Open"}, {1, kButton, 3, L"&Save"},   {1, kButton, 2521, L"&Print"},
    {1, kButton, 21, L"Cu&t"},   {1, kButton, 19, L"&Copy"}, {1, kButton, 22, L"&Paste"}, {1, kButton, 128, L"&Undo"}};
const std::vector<Entry> kFormatting = {{1, kCombo, 1728, L"&Font:"},
                                        {1, kCombo, 1731, L"&Font Size:"},
                                        {1, kButton, 113, L"&Bold"},
                                        {1, kButton, 114, L"&Italic"},
                                        {1, kButton, 115, L"&Underline"}};
const std::vector<Entry> kMailStandard = {
    {1, kButton, 1836, L"&New"}, {1, kButton, 4, L"&Print"}, {1, kButton, 478, L"&Delete"}};
const std::vector<Entry> kCell = {{1, kButton, 21, L"Cu&t"}, {1, kButton, 19, L"&Copy"}, {1, kButton, 22, L"&Paste"}};

std::vector<Entry> Joined(std::initializer_list<const std::vector<Entry>*> parts) {
  std::vector<Entry> all;
  for (const auto* part : parts) all.insert(all.end(), part->begin(), part->end());
  return all;
}

std::vector<BuiltInBar> BarsOf(office::TvntOfficeHostApp host) {
  using namespace office;
  switch (host) {
    case ohaExcel:
      return {{L"Worksheet Menu Bar", msoBarMenuBar, true, 1,
               Joined({&kFile, &kEdit, &kView, &kInsert, &kFormat, &kTools, &kData, &kWindow, &kHelp})},
              {L"Standard", msoBarTop, true, 2, kStandard},
              {L"Formatting", msoBarTop, true, 3, kFormatting},
              {L"Cell", msoBarPopup, false, 0, kCell}};
    case ohaWord:
      return {{L"Menu Bar", msoBarMenuBar, true, 1,
               Joined({&kFile, &kEdit, &kView, &kInsert, &kFormat, &kTools, &kTable, &kWindow, &kHelp})},
              {L"Standard", msoBarTop, true, 2, kStandard},
              {L"Formatting", msoBarTop, true, 3, kFormatting}};
    case ohaOutlook:
      return {{L"Menu Bar", msoBarMenuBar, true, 1, Joined({&kFile, &kEdit, &kView, &kTools, &kActions, &kHelp})},
              {L"Standard", msoBarTop, true, 2, kMailStandard}};
    case ohaMapPoint:
      return {};
    default:
      return {{L"Menu Bar", msoBarMenuBar, true, 1, Joined({&kFile, &kEdit, &kView, &kTools, &kHelp})},
              {L"Standard", msoBarTop, true, 2, kStandard}};
  }
}

ControlPtr NodeOf(const Entry& entry) {
  auto node = std::make_shared<ControlNode>();
  node->type = entry.type;
  node->id = entry.id;
  node->built_in = true;
  node->caption = entry.caption;
  node->width = entry.type == kButton ? 23 : 100;
  return node;
}

// Nodes for entries, the first and those after it deeper than it (a popup's content), put
// under owner. Answers how many entries were used.
size_t Build(std::span<const Entry> entries, Container& owner) {
  const int depth = entries.front().depth;
  size_t used = 0;
  while (used < entries.size() && entries[used].depth >= depth) {
    if (entries[used].depth > depth) {
      used += Build(entries.subspan(used), *owner.controls.back());
      continue;
    }
    Insert(owner, NodeOf(entries[used]), owner.controls.size());
    ++used;
  }
  return used;
}

}  // namespace

void AddBuiltInBars(office::TvntOfficeHostApp host, std::vector<std::shared_ptr<BarNode>>& bars) {
  for (const BuiltInBar& built_in : BarsOf(host)) {
    auto bar = std::make_shared<BarNode>();
    bar->name = bar->name_local = built_in.name;
    bar->built_in = true;
    // A Windows host docks its menu bar at the top: its type, not its position, says menu bar.
    bar->menu_bar = built_in.position == msoBarMenuBar;
    bar->position = bar->menu_bar ? msoBarTop : built_in.position;
    bar->visible = built_in.visible;
    bar->row_index = built_in.row_index;
    bar->top = built_in.row_index > 0 ? (built_in.row_index - 1) * 26 : 0;
    if (!built_in.controls.empty()) Build(built_in.controls, *bar);
    bars.push_back(std::move(bar));
  }
}

ControlPtr CopyBuiltInControl(office::TvntOfficeHostApp host, long id) {
  for (const BuiltInBar& built_in : BarsOf(host)) {
    for (size_t i = 0; i < built_in.controls.size(); ++i) {
      if (built_in.controls[i].id != id) continue;
      // Build the entry and its content into a scratch container, then lift it out.
      BarNode scratch;
      const std::vector<Entry>& all = built_in.controls;
      std::vector<Entry> part{all[i]};
      for (size_t j = i + 1; j < all.size() && all[j].depth > all[i].depth; ++j) part.push_back(all[j]);
      Build(part, scratch);
      ControlPtr copy = scratch.controls.front();
      scratch.controls.clear();
      copy->parent = nullptr;
      return copy;
    }
  }
  return nullptr;
}

std::vector<ControlPtr> BuiltInControlsOf(office::TvntOfficeHostApp host, const std::wstring& bar) {
  for (const BuiltInBar& built_in : BarsOf(host)) {
    if (!SameName(built_in.name, bar) || built_in.controls.empty()) continue;
    BarNode scratch;
    Build(built_in.controls, scratch);
    std::vector<ControlPtr> controls = std::move(scratch.controls);
    for (auto& control : controls) control->parent = nullptr;
    return controls;
  }
  return {};
}

}  // namespace officesim::commandbars
