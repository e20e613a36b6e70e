#include "officesim/exe/view_support.h"

#include <algorithm>

#include "platform/bitmap.h"

namespace officesim {

namespace {

constexpr wchar_t kTargetProperty[] = L"officesim.EnterTarget";
constexpr wchar_t kProcedureProperty[] = L"officesim.EnterTarget.procedure";

LRESULT CALLBACK FieldProcedure(HWND field, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  auto* target = static_cast<EnterTarget*>(GetPropW(field, kTargetProperty));
  const auto original = reinterpret_cast<WNDPROC>(GetPropW(field, kProcedureProperty));
  if (original == nullptr) return DefWindowProcW(field, message, wparam, lparam);
  if (message == WM_KEYDOWN && wparam == VK_RETURN && target != nullptr) {
    target->OnEnter(field);
    return 0;
  }
  if (message == WM_CHAR && wparam == L'\r') return 0;  // no beep for the Enter just handled
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    RemovePropW(field, kTargetProperty);
    RemovePropW(field, kProcedureProperty);
  }
  return CallWindowProcW(original, field, message, wparam, lparam);
}

}  // namespace

HFONT ViewFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

int TextWidth(HWND window, const std::wstring& text) {
  const platform::WindowDc dc(window);
  const platform::SelectedObject font(dc.get(), ViewFont());
  SIZE size{};
  GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

HWND AddChildWindow(HWND parent, const wchar_t* window_class, const std::wstring& text, DWORD style, RECT place) {
  HWND child = CreateWindowExW(0, window_class, text.c_str(), WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                               place.right - place.left, place.bottom - place.top, parent, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  if (child != nullptr) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(ViewFont()), FALSE);
  return child;
}

void CommitOnEnter(HWND field, EnterTarget& target) {
  const LONG_PTR original = GetWindowLongPtrW(field, GWLP_WNDPROC);
  SetPropW(field, kTargetProperty, &target);
  SetPropW(field, kProcedureProperty, reinterpret_cast<HANDLE>(original));
  SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FieldProcedure));
}

std::wstring FieldText(HWND field) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
  text.resize(static_cast<size_t>(std::max(0, GetWindowTextW(field, text.data(), static_cast<int>(text.size())))));
  return text;
}

}  // namespace officesim
