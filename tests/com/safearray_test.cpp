#include "com/safearray.h"

#include <climits>
#include <string>
#include <vector>

#include "com/error.h"
#include "gtest/gtest.h"
#include "tests/com/fakes/fake_automation.h"
#include "tests/support/fake_dispatch.h"

namespace {

using com::SafeArray;
using com::Variant;

long LowerBound(const SafeArray& array) {
  long bound = 0;
  EXPECT_HRESULT_SUCCEEDED(SafeArrayGetLBound(array.get(), 1, &bound));
  return bound;
}

long ElementCount(const SafeArray& array) {
  long lower = 0, upper = 0;
  EXPECT_HRESULT_SUCCEEDED(SafeArrayGetLBound(array.get(), 1, &lower));
  EXPECT_HRESULT_SUCCEEDED(SafeArrayGetUBound(array.get(), 1, &upper));
  return upper - lower + 1;
}

VARTYPE ElementType(const SafeArray& array) {
  VARTYPE type = VT_EMPTY;
  EXPECT_HRESULT_SUCCEEDED(SafeArrayGetVartype(array.get(), &type));
  return type;
}

template <class Body>
void ExpectError(HRESULT code, Body&& body) {
  try {
    body();
    ADD_FAILURE() << "no error raised";
  } catch (const com::Error& error) {
    EXPECT_EQ(error.code(), code) << error.what();
    EXPECT_FALSE(error.message().empty());
  }
}

// Arrays from hosts are often indexed from 1; any lower bound must read back the same.
class SafeArrayBounds : public testing::TestWithParam<long> {};

TEST_P(SafeArrayBounds, VariantsRoundTripInOrder) {
  const std::vector<Variant> values = {Variant(7), Variant(L"two"), Variant(true), Variant::Missing(), Variant(2.5)};
  const SafeArray array = SafeArray::OfVariants(values, GetParam());
  EXPECT_EQ(ElementType(array), VT_VARIANT);
  EXPECT_EQ(LowerBound(array), GetParam());
  EXPECT_EQ(ElementCount(array), 5);

  EXPECT_EQ(fakes::Describe(array.ToVariants()),
            (std::vector<std::wstring>{L"I4:7", L"BSTR:two", L"BOOL:true", L"MISSING", L"R8:2.5"}));
}

TEST_P(SafeArrayBounds, StringsRoundTripInOrder) {
  const std::vector<std::wstring> values = {L"Standard", L"", std::wstring(L"a\0b", 3), L"Formatting"};
  const SafeArray array = SafeArray::OfStrings(values, GetParam());
  EXPECT_EQ(ElementType(array), VT_BSTR);
  EXPECT_EQ(LowerBound(array), GetParam());
  EXPECT_EQ(array.ToStrings(), values);
}

TEST_P(SafeArrayBounds, EmptyArraysReadAsNoElements) {
  const SafeArray variants = SafeArray::OfVariants({}, GetParam());
  EXPECT_EQ(LowerBound(variants), GetParam());
  EXPECT_TRUE(variants.ToVariants().empty());
  EXPECT_TRUE(SafeArray::OfStrings({}, GetParam()).ToStrings().empty());
}

TEST(SafeArray, RefusesBoundsBeyondTheIndexRange) {
  ExpectError(E_INVALIDARG, [] { SafeArray::OfStrings({L"a", L"b"}, LONG_MAX); });
}

// LONG_MIN: an empty array's upper bound (lower - 1) does not fit in a long.
INSTANTIATE_TEST_SUITE_P(LowerBounds, SafeArrayBounds, testing::Values(0L, 1L, -3L, LONG_MIN));

TEST(SafeArray, ReadsAcrossElementTypes) {
  // A VARIANT array read as strings converts each element; a BSTR array read as Variants
  // gives VT_BSTR values.
  const SafeArray mixed = SafeArray::OfVariants({Variant(L"a"), Variant(12), Variant(-4)});
  EXPECT_EQ(mixed.ToStrings(), (std::vector<std::wstring>{L"a", L"12", L"-4"}));
  const std::vector<Variant> strings = SafeArray::OfStrings({L"x", L"y"}).ToVariants();
  ASSERT_EQ(strings.size(), 2u);
  EXPECT_EQ(strings[0].type(), VT_BSTR);
  EXPECT_EQ(strings[1].ToString(), L"y");
}

TEST(SafeArray, RejectsOtherShapesAndTypesClearly) {
  SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
  const SafeArray two_dimensions = SafeArray::Attach(SafeArrayCreate(VT_VARIANT, 2, square));
  ASSERT_TRUE(two_dimensions);
  ExpectError(E_INVALIDARG, [&] { two_dimensions.ToVariants(); });
  ExpectError(E_INVALIDARG, [&] { two_dimensions.ToStrings(); });

  const SafeArray numbers = SafeArray::Attach(SafeArrayCreateVector(VT_I4, 0, 3));
  ASSERT_TRUE(numbers);
  ExpectError(DISP_E_TYPEMISMATCH, [&] { numbers.ToVariants(); });
  ExpectError(DISP_E_TYPEMISMATCH, [&] { numbers.ToStrings(); });

  ExpectError(DISP_E_TYPEMISMATCH, [] { SafeArray::CopyFrom(Variant(3).get()); });
}

TEST(SafeArray, OwnsItsElementsAndMovesWithoutCopying) {
  test::CountedDispatch object;
  {
    SafeArray array = SafeArray::OfVariants({Variant(static_cast<IDispatch*>(&object))});
    EXPECT_EQ(object.refs(), 2u) << "the array holds its own reference";
    SAFEARRAY* const raw = array.get();
    SafeArray moved = std::move(array);
    EXPECT_FALSE(array);
    EXPECT_EQ(moved.get(), raw);
    SafeArray assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.get(), raw);
    EXPECT_EQ(object.refs(), 2u);
  }
  EXPECT_EQ(object.refs(), 1u) << "destroying the owner releases its elements";
}

TEST(SafeArray, WrapsIntoAVariantAndCopiesBackOut) {
  SafeArray array = SafeArray::OfVariants({Variant(L"Standard"), Variant(3)}, 1);
  SAFEARRAY* const raw = array.get();
  const Variant wrapped = SafeArray::Wrap(std::move(array));
  EXPECT_FALSE(array) << "the VARIANT now owns the array";
  EXPECT_EQ(wrapped.type(), VT_ARRAY | VT_VARIANT);
  EXPECT_EQ(wrapped.get().parray, raw);

  // A copied Variant owns a copy; CopyFrom reads one out without taking the original.
  const Variant copy = wrapped;
  EXPECT_NE(copy.get().parray, raw);
  const SafeArray read = SafeArray::CopyFrom(copy.get());
  EXPECT_NE(read.get(), copy.get().parray);
  EXPECT_EQ(LowerBound(read), 1);
  EXPECT_EQ(read.ToStrings(), (std::vector<std::wstring>{L"Standard", L"3"}));

  EXPECT_EQ(SafeArray::Wrap(SafeArray::OfStrings({L"x"})).type(), VT_ARRAY | VT_BSTR);
  EXPECT_TRUE(SafeArray::Wrap(SafeArray()).is_empty());
}

TEST(SafeArray, CopiesFromAByReferenceVariant) {
  SafeArray original = SafeArray::OfStrings({L"by", L"ref"});
  SAFEARRAY* raw = original.get();
  VARIANT by_reference;
  VariantInit(&by_reference);
  by_reference.vt = VT_BYREF | VT_ARRAY | VT_BSTR;
  by_reference.pparray = &raw;
  EXPECT_EQ(SafeArray::CopyFrom(by_reference).ToStrings(), (std::vector<std::wstring>{L"by", L"ref"}));
}

}  // namespace
