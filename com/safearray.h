// Owner of a SAFEARRAY, and the one-dimensional VARIANT and BSTR arrays exchanged with hosts.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "com/variant.h"

namespace com {

// Destroys the array (and its elements) on destruction. Move-only: copying an array is an
// explicit Copy.
class SafeArray {
 public:
  SafeArray() noexcept = default;
  ~SafeArray() { reset(); }

  SafeArray(const SafeArray&) = delete;
  SafeArray& operator=(const SafeArray&) = delete;
  SafeArray(SafeArray&& other) noexcept : array_(other.release()) {}
  SafeArray& operator=(SafeArray&& other) noexcept;

  // Takes ownership of an array the caller owns.
  static SafeArray Attach(SAFEARRAY* owned) noexcept;
  // A deep copy of array (null gives an empty owner). Throws com::Error.
  static SafeArray Copy(SAFEARRAY* array);
  // A deep copy of the array a VARIANT holds (VT_ARRAY, by value or by reference);
  // com::Error (DISP_E_TYPEMISMATCH) when it holds no array.
  static SafeArray CopyFrom(const VARIANT& value);

  // One-dimensional arrays of copies of values, indexed from lower_bound.
  static SafeArray OfVariants(const std::vector<Variant>& values, long lower_bound = 0);
  static SafeArray OfStrings(const std::vector<std::wstring>& values, long lower_bound = 0);

  // Moves array into a VARIANT of type VT_ARRAY | its element type (VT_ARRAY | VT_VARIANT
  // for OfVariants). An empty owner gives an empty VARIANT.
  static Variant Wrap(SafeArray array);

  SAFEARRAY* get() const noexcept { return array_; }
  // Out-parameter adapter: destroys what was held, then hands out the slot.
  SAFEARRAY** put() noexcept;
  // Gives up ownership. NOTE: the caller must SafeArrayDestroy the result.
  SAFEARRAY* release() noexcept;
  void reset(SAFEARRAY* owned = nullptr) noexcept;
  explicit operator bool() const noexcept { return array_ != nullptr; }

  // The elements of a one-dimensional array, whatever its lower bound; an empty owner reads
  // as no elements. com::Error for more dimensions or another element type. ToVariants reads
  // VARIANT and BSTR arrays; ToStrings reads BSTR arrays and VARIANT arrays (each element
  // converted to text).
  std::vector<Variant> ToVariants() const;
  std::vector<std::wstring> ToStrings() const;

 private:
  VARTYPE ElementType() const;

  SAFEARRAY* array_ = nullptr;
};

}  // namespace com
