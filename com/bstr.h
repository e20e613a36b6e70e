// Owner of a BSTR: freed on destruction, copied by value.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <string_view>

namespace com {

class Bstr {
 public:
  Bstr() noexcept = default;
  // Allocates a copy of text (embedded nulls kept). Throws std::bad_alloc.
  explicit Bstr(std::wstring_view text);
  ~Bstr() { reset(); }

  Bstr(const Bstr& other);
  Bstr& operator=(const Bstr& other);
  Bstr(Bstr&& other) noexcept : value_(other.release()) {}
  Bstr& operator=(Bstr&& other) noexcept;

  // Takes ownership of a BSTR allocated by the system.
  static Bstr Attach(BSTR owned) noexcept;

  BSTR get() const noexcept { return value_; }
  // Out-parameter adapter: frees what was held, then hands out the slot.
  BSTR* put() noexcept;
  // Gives up ownership. NOTE: the caller must free the result.
  BSTR release() noexcept;
  void reset(BSTR owned = nullptr) noexcept;

  size_t length() const noexcept { return value_ ? SysStringLen(value_) : 0; }
  bool empty() const noexcept { return length() == 0; }
  std::wstring_view view() const noexcept { return {value_ ? value_ : L"", length()}; }
  std::wstring str() const { return std::wstring(view()); }

 private:
  BSTR value_ = nullptr;
};

}  // namespace com
