// The combo-box family (edit boxes, drop-down lists, combo boxes), attached to the host
// through _CommandBarComboBox and reporting the host's Change as OnChange.
#pragma once

#include <cstdint>
#include <string>

#include "component/control.h"
#include "component/event.h"

namespace vnt {

enum TvntMsoComboStyle : std::uint8_t { vntMsoComboNormal = 0, vntMsoComboLabel = 1 };

class TvntCustomCommandBarComboBox : public TvntCommandBarControl {
 public:
  using TvntCommandBarControl::TvntCommandBarControl;

  static const persist::ClassInfo& StaticClass();
  const persist::ClassInfo& class_info() const override { return StaticClass(); }

  bool ApplyStoredProperties() override;
  void DoControlEvent() override;
  void AttachHostControl(const office::CommandBarControl& found, bool strict) override;
  void Assign(const TvntCommandBarControl& source) override;

  std::int32_t DropdownLines() const;
  void SetDropdownLines(std::int32_t value);
  std::int32_t DropdownWidth() const;
  void SetDropdownWidth(std::int32_t value);
  std::int32_t ListHeaderCount() const;
  void SetListHeaderCount(std::int32_t value);
  std::int32_t ListIndex() const;
  void SetListIndex(std::int32_t value);
  TvntMsoComboStyle Style() const;
  void SetStyle(TvntMsoComboStyle value);
  std::wstring Text() const;
  void SetText(const std::wstring& value);

  TvntEvent<persist::Persistent&> OnChange;

  const office::CommandBarComboBox& HostComboBox() const noexcept { return host_combo_box_; }

 private:
  std::int32_t dropdown_lines_ = 0;
  std::int32_t dropdown_width_ = 0;
  std::int32_t list_header_count_ = -1;
  std::int32_t list_index_ = 0;
  TvntMsoComboStyle style_ = vntMsoComboNormal;
  std::wstring text_;
  office::CommandBarComboBox host_combo_box_;
};

class TvntCommandBarEdit : public TvntCustomCommandBarComboBox {
 public:
  using TvntCustomCommandBarComboBox::TvntCustomCommandBarComboBox;

  static const persist::ClassInfo& StaticClass();
  const persist::ClassInfo& class_info() const override { return StaticClass(); }
  std::int32_t ControlKind() const override { return ckEdit; }
};

// The stored form's names of TvntMsoComboStyle.
const persist::EnumTable& ComboStyleTable();

}  // namespace vnt
