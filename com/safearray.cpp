#include "com/safearray.h"

#include <climits>
#include <string>

#include "com/bstr.h"
#include "com/error.h"

namespace com {
namespace {

void ThrowTypeMismatch(VARTYPE found, const wchar_t* wanted) {
  throw Error(L"Expected an array of " + std::wstring(wanted) + L" elements, found element type " +
                  std::to_wstring(found),
              DISP_E_TYPEMISMATCH);
}

SAFEARRAY* CreateVector(VARTYPE type, size_t count, long lower_bound) {
  if (count > ULONG_MAX || static_cast<long long>(lower_bound) + static_cast<long long>(count) - 1 > LONG_MAX) {
    throw Error(L"The array is too large", E_INVALIDARG);
  }
  SAFEARRAY* array = SafeArrayCreateVector(type, lower_bound, static_cast<ULONG>(count));
  if (array == nullptr) throw Error(HresultText(E_OUTOFMEMORY), E_OUTOFMEMORY);
  return array;
}

// Calls read(index) for each index of a one-dimensional array, from its lower bound up.
template <class Read>
void ForEachIndex(SAFEARRAY* array, Read&& read) {
  const UINT dimensions = SafeArrayGetDim(array);
  if (dimensions != 1) {
    throw Error(L"Expected a one-dimensional array, found " + std::to_wstring(dimensions) + L" dimensions",
                E_INVALIDARG);
  }
  long lower = 0;
  ThrowIfFailed(SafeArrayGetLBound(array, 1, &lower));
  // Counted from the element count: the upper bound of an empty array indexed from
  // LONG_MIN does not fit in a long.
  const ULONG count = array->rgsabound[0].cElements;
  for (ULONG i = 0; i < count; ++i) read(static_cast<long>(lower + static_cast<long long>(i)));
}

std::wstring StringAt(SAFEARRAY* array, long index) {
  Bstr element;
  ThrowIfFailed(SafeArrayGetElement(array, &index, element.put()));
  return element.str();
}

}  // namespace

SafeArray& SafeArray::operator=(SafeArray&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

SafeArray SafeArray::Attach(SAFEARRAY* owned) noexcept {
  SafeArray result;
  result.array_ = owned;
  return result;
}

SafeArray SafeArray::Copy(SAFEARRAY* array) {
  SafeArray result;
  if (array != nullptr) ThrowIfFailed(SafeArrayCopy(array, result.put()));
  return result;
}

SafeArray SafeArray::CopyFrom(const VARIANT& value) {
  if ((value.vt & VT_ARRAY) == 0) {
    throw Error(L"Expected an array, found a value of type " + std::to_wstring(value.vt), DISP_E_TYPEMISMATCH);
  }
  if ((value.vt & VT_BYREF) != 0) return Copy(value.pparray != nullptr ? *value.pparray : nullptr);
  return Copy(value.parray);
}

SafeArray SafeArray::OfVariants(const std::vector<Variant>& values, long lower_bound) {
  SafeArray result = Attach(CreateVector(VT_VARIANT, values.size(), lower_bound));
  ForEachIndex(result.array_, [&](long index) {
    // SafeArrayPutElement copies the element; its source parameter is not const.
    VARIANT element = values[static_cast<size_t>(static_cast<long long>(index) - lower_bound)].get();
    ThrowIfFailed(SafeArrayPutElement(result.array_, &index, &element));
  });
  return result;
}

SafeArray SafeArray::OfStrings(const std::vector<std::wstring>& values, long lower_bound) {
  SafeArray result = Attach(CreateVector(VT_BSTR, values.size(), lower_bound));
  ForEachIndex(result.array_, [&](long index) {
    // A BSTR element is passed as the BSTR itself, and copied.
    const Bstr element(values[static_cast<size_t>(static_cast<long long>(index) - lower_bound)]);
    ThrowIfFailed(SafeArrayPutElement(result.array_, &index, element.get()));
  });
  return result;
}

Variant SafeArray::Wrap(SafeArray array) {
  if (!array) return Variant();
  VARIANT value;
  VariantInit(&value);
  value.vt = static_cast<VARTYPE>(VT_ARRAY | array.ElementType());
  value.parray = array.release();
  return Variant::Attach(value);
}

SAFEARRAY** SafeArray::put() noexcept {
  reset();
  return &array_;
}

SAFEARRAY* SafeArray::release() noexcept {
  SAFEARRAY* array = array_;
  array_ = nullptr;
  return array;
}

void SafeArray::reset(SAFEARRAY* owned) noexcept {
  if (array_ != nullptr && array_ != owned) SafeArrayDestroy(array_);
  array_ = owned;
}

VARTYPE SafeArray::ElementType() const {
  VARTYPE type = VT_EMPTY;
  ThrowIfFailed(SafeArrayGetVartype(array_, &type));
  return type;
}

std::vector<Variant> SafeArray::ToVariants() const {
  std::vector<Variant> values;
  if (array_ == nullptr) return values;
  const VARTYPE type = ElementType();
  if (type == VT_VARIANT) {
    ForEachIndex(array_, [&](long index) {
      Variant element;
      ThrowIfFailed(SafeArrayGetElement(array_, &index, element.put()));
      values.push_back(std::move(element));
    });
  } else if (type == VT_BSTR) {
    ForEachIndex(array_, [&](long index) { values.emplace_back(StringAt(array_, index)); });
  } else {
    ThrowTypeMismatch(type, L"VARIANT or BSTR");
  }
  return values;
}

std::vector<std::wstring> SafeArray::ToStrings() const {
  std::vector<std::wstring> values;
  if (array_ == nullptr) return values;
  const VARTYPE type = ElementType();
  if (type == VT_VARIANT) {
    for (const Variant& element : ToVariants()) values.push_back(element.ToString());
  } else if (type == VT_BSTR) {
    ForEachIndex(array_, [&](long index) { values.push_back(StringAt(array_, index)); });
  } else {
    ThrowTypeMismatch(type, L"BSTR or VARIANT");
  }
  return values;
}

}  // namespace com
