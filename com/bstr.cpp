#include "com/bstr.h"

#include <climits>
#include <new>

namespace com {

Bstr::Bstr(std::wstring_view text) {
  if (text.size() > UINT_MAX / sizeof(wchar_t)) throw std::bad_alloc();
  value_ = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (value_ == nullptr) throw std::bad_alloc();
}

Bstr::Bstr(const Bstr& other) : Bstr() {
  if (other.value_ != nullptr) *this = Bstr(other.view());
}

Bstr& Bstr::operator=(const Bstr& other) {
  if (this != &other) *this = Bstr(other);
  return *this;
}

Bstr& Bstr::operator=(Bstr&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

Bstr Bstr::Attach(BSTR owned) noexcept {
  Bstr result;
  result.value_ = owned;
  return result;
}

BSTR* Bstr::put() noexcept {
  reset();
  return &value_;
}

BSTR Bstr::release() noexcept {
  BSTR value = value_;
  value_ = nullptr;
  return value;
}

void Bstr::reset(BSTR owned) noexcept {
  if (value_ != nullptr && value_ != owned) SysFreeString(value_);
  value_ = owned;
}

}  // namespace com
