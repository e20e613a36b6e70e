#include "officesim/exe/ribbon_actions.h"

namespace officesim {

namespace {

std::wstring Named(const ribbon::RibbonQuery& query) {
  std::wstring word = query.id.empty() ? L"label:" + query.label : L"id:" + query.id;
  if (word.find_first_of(L" \t\"") == std::wstring::npos) return word;
  std::wstring quoted = L"\"";
  for (wchar_t c : word) {
    if (c == L'"' || c == L'\\') quoted += L'\\';
    quoted += c;
  }
  return quoted + L"\"";
}

std::wstring QuotedText(const std::wstring& text) {
  std::wstring quoted = L"\"";
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\\') quoted += L'\\';
    quoted += c;
  }
  return quoted + L"\"";
}

}  // namespace

void Perform(Host& host, const RibbonAction& action) {
  host.OnRibbon([&](ribbon::RibbonHost& ribbon) {
    switch (action.kind) {
      case RibbonAction::Kind::Press: ribbon.Press(action.control); break;
      case RibbonAction::Kind::Type: ribbon.Type(action.control, action.text); break;
      case RibbonAction::Kind::Select: ribbon.Select(action.control, action.index); break;
      case RibbonAction::Kind::Tab: ribbon.SelectTab(action.control, host.ActiveBars()); break;
    }
  });
}

std::wstring ScriptLine(const RibbonAction& action) {
  switch (action.kind) {
    case RibbonAction::Kind::Press: return L"press " + Named(action.control);
    case RibbonAction::Kind::Type: return L"ribbon-type " + Named(action.control) + L" " + QuotedText(action.text);
    case RibbonAction::Kind::Select: return L"ribbon-select " + Named(action.control) + L" " + std::to_wstring(action.index);
    case RibbonAction::Kind::Tab: return L"ribbon-tab " + Named(action.control);
  }
  return {};
}

}  // namespace officesim
