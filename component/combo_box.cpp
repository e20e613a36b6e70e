#include "component/edit.h"

#include "com/error.h"
#include "component/module.h"

namespace vnt {

namespace {

using Host = office::CommandBarComboBox;

}  // namespace

const persist::EnumTable& ComboStyleTable() {
  static const persist::EnumTable table{{"vntMsoComboNormal", vntMsoComboNormal}, {"vntMsoComboLabel", vntMsoComboLabel}};
  return table;
}

const persist::ClassInfo& TvntCustomCommandBarComboBox::StaticClass() {
  static const persist::ClassInfo info =
      persist::ClassBuilder<TvntCustomCommandBarComboBox>("TvntCustomCommandBarComboBox",
                                                          &TvntCommandBarControl::StaticClass())
          .Build();
  return info;
}

const persist::ClassInfo& TvntCommandBarEdit::StaticClass() {
  using E = TvntCommandBarEdit;
  static const persist::ClassInfo info =
      persist::ClassBuilder<E>("TvntCommandBarEdit", &TvntCustomCommandBarComboBox::StaticClass())
          .Enum("Style", ComboStyleTable(), &E::Style, &E::SetStyle, vntMsoComboNormal)
          .Property(
              "Text", [](const E& e) { const std::wstring t = e.Text(); return std::u16string(t.begin(), t.end()); },
              [](E& e, std::u16string v) { e.SetText(std::wstring(v.begin(), v.end())); }, std::u16string())
          .Event<persist::Persistent&>(
              "OnChange", [](const E& e) { return e.OnChange.method(); },
              [](E& e, persist::MethodRef r) { e.OnChange.Bind(r); })
          .Build();
  return info;
}

std::int32_t TvntCustomCommandBarComboBox::DropdownLines() const {
  return ReadMirrored(host_combo_box_, dropdown_lines_, [](const Host& h) { return h.DropDownLines(); });
}
void TvntCustomCommandBarComboBox::SetDropdownLines(std::int32_t value) {
  WriteMirrored(host_combo_box_, dropdown_lines_, value, [](const Host& h) { return h.DropDownLines(); },
                [](const Host& h, std::int32_t v) { h.SetDropDownLines(v); });
}
std::int32_t TvntCustomCommandBarComboBox::DropdownWidth() const {
  return ReadMirrored(host_combo_box_, dropdown_width_, [](const Host& h) { return h.DropDownWidth(); });
}
void TvntCustomCommandBarComboBox::SetDropdownWidth(std::int32_t value) {
  WriteMirrored(host_combo_box_, dropdown_width_, value, [](const Host& h) { return h.DropDownWidth(); },
                [](const Host& h, std::int32_t v) { h.SetDropDownWidth(v); });
}
std::int32_t TvntCustomCommandBarComboBox::ListHeaderCount() const {
  return ReadMirrored(host_combo_box_, list_header_count_, [](const Host& h) { return h.ListHeaderCount(); });
}
void TvntCustomCommandBarComboBox::SetListHeaderCount(std::int32_t value) {
  WriteMirrored(host_combo_box_, list_header_count_, value, [](const Host& h) { return h.ListHeaderCount(); },
                [](const Host& h, std::int32_t v) { h.SetListHeaderCount(v); });
}
std::int32_t TvntCustomCommandBarComboBox::ListIndex() const {
  return ReadMirrored(host_combo_box_, list_index_, [](const Host& h) { return h.ListIndex(); });
}
void TvntCustomCommandBarComboBox::SetListIndex(std::int32_t value) {
  WriteMirrored(host_combo_box_, list_index_, value, [](const Host& h) { return h.ListIndex(); },
                [](const Host& h, std::int32_t v) { h.SetListIndex(v); });
}
TvntMsoComboStyle TvntCustomCommandBarComboBox::Style() const {
  return ReadMirrored(host_combo_box_, style_, [](const Host& h) { return h.Style(); });
}
void TvntCustomCommandBarComboBox::SetStyle(TvntMsoComboStyle value) {
  WriteMirrored(host_combo_box_, style_, value, [](const Host& h) { return h.Style(); },
                [](const Host& h, TvntMsoComboStyle v) { h.SetStyle(v); });
}
std::wstring TvntCustomCommandBarComboBox::Text() const {
  return ReadMirrored(host_combo_box_, text_, [](const Host& h) { return h.Text(); });
}
void TvntCustomCommandBarComboBox::SetText(const std::wstring& value) {
  WriteMirrored(host_combo_box_, text_, value, [](const Host& h) { return h.Text(); },
                [](const Host& h, std::wstring v) { h.SetText(v); });
}

bool TvntCustomCommandBarComboBox::ApplyStoredProperties() {
  const bool pushed = TvntCommandBarControl::ApplyStoredProperties();
  if (!pushed || host_combo_box_.empty()) return pushed;
  SetStyle(style_);
  if (dropdown_lines_ != 0) SetDropdownLines(dropdown_lines_);
  if (dropdown_width_ != 0) SetDropdownWidth(dropdown_width_);
  host_combo_box_.Clear();
  SetText(text_);
  if (list_index_ != 0) SetListIndex(list_index_);
  if (list_header_count_ != -1) SetListHeaderCount(list_header_count_);
  RecordRevision();
  return pushed;
}

void TvntCustomCommandBarComboBox::DoControlEvent() {
  if (OnChange) OnChange(*this);
}

void TvntCustomCommandBarComboBox::AttachHostControl(const office::CommandBarControl& found, bool strict) {
  office::CommandBarComboBox combo;
  if (!found.empty()) {
    combo = strict ? office::CommandBarComboBox::Query(found.get()) : office::CommandBarComboBox::TryFrom(com::Variant(found.get()));
  }
  SetHostControl(combo.empty() ? office::CommandBarControl() : office::CommandBarControl::Query(combo.get()));
  host_combo_box_ = combo;
}

void TvntCustomCommandBarComboBox::Assign(const TvntCommandBarControl& source) {
  TvntCommandBarControl::Assign(source);
  if (const auto* from = dynamic_cast<const TvntCustomCommandBarComboBox*>(&source)) {
    SetStyle(from->Style());
    SetText(from->Text());
  }
}

}  // namespace vnt
