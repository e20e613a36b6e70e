// An add-in's ribbon XML as the host reads it: parsed by MSXML (a real parser, as Office's own
// is) into a tree, then checked against the customUI rules of its namespace. A document that
// breaks any rule is refused whole: the host applies none of it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace officesim::ribbon {

inline constexpr wchar_t kNamespace2006[] = L"http://schemas.microsoft.com/office/2006/01/customui";
inline constexpr wchar_t kNamespace2009[] = L"http://schemas.microsoft.com/office/2009/07/customui";

// One element of the document, with its attributes in document order.
struct UiNode {
  std::wstring element;  // local name: "button"
  std::vector<std::pair<std::wstring, std::wstring>> attributes;
  std::vector<UiNode> children;

  // The attribute's value, or nullptr when the element has none.
  const std::wstring* Find(std::wstring_view name) const noexcept;
  std::wstring Attribute(std::wstring_view name) const;
  // id, else idQ, else idMso: how callbacks and scripts name the element.
  std::wstring Identity() const;
};

struct CustomUi {
  std::wstring name_space;
  UiNode root;  // customUI
};

struct CustomUiResult {
  CustomUi ui;
  std::vector<std::wstring> errors;  // empty: the document is valid
};

// Parses xml and checks it for a host of this Office version (12: the 2006/01 namespace
// only; 14 and later: 2006/01 or 2009/07). Never throws; every problem found is in errors.
CustomUiResult ReadCustomUi(const std::wstring& xml, int office_version);

// Where an element sits, for messages: <button id="b1">.
std::wstring Describe(const UiNode& node);

}  // namespace officesim::ribbon
