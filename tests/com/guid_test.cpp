#include "com/guid.h"

#include <string>
#include <string_view>

#include "com/error.h"
#include "gtest/gtest.h"

namespace {

using namespace std::string_view_literals;

const GUID kSample = {0x3780BA1D, 0x2CE4, 0x4739, {0xAB, 0xF5, 0xF1, 0xB3, 0x09, 0x1E, 0xAA, 0x50}};

TEST(Guid, WritesTheBracedUpperCaseForm) {
  struct Case {
    GUID guid;
    const wchar_t* text;
  };
  const Case cases[] = {
      {kSample, L"{3780BA1D-2CE4-4739-ABF5-F1B3091EAA50}"},
      {GUID_NULL, L"{00000000-0000-0000-0000-000000000000}"},
      {{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
       L"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
      // Leading zeros in every field, and each field in its place.
      {{0x00000001, 0x0002, 0x0003, {0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B}},
       L"{00000001-0002-0003-0405-060708090A0B}"},
  };
  for (const Case& c : cases) EXPECT_EQ(com::GuidToString(c.guid), c.text);
}

TEST(Guid, ReadsTheBracedFormInEitherCase) {
  const wchar_t* texts[] = {
      L"{3780BA1D-2CE4-4739-ABF5-F1B3091EAA50}",
      L"{3780ba1d-2ce4-4739-abf5-f1b3091eaa50}",
      L"{3780bA1D-2cE4-4739-AbF5-f1B3091EaA50}",
  };
  for (const wchar_t* text : texts) {
    const std::optional<GUID> guid = com::TryParseGuid(text);
    ASSERT_TRUE(guid.has_value()) << "rejected " << testing::PrintToString(std::wstring(text));
    EXPECT_TRUE(IsEqualGUID(*guid, kSample)) << "read as " << testing::PrintToString(com::GuidToString(*guid));
  }
}

TEST(Guid, RejectsEverythingButTheBracedForm) {
  const std::wstring_view texts[] = {
      L""sv,
      L"{}"sv,
      L"3780BA1D-2CE4-4739-ABF5-F1B3091EAA50"sv,      // no braces
      L"{3780BA1D-2CE4-4739-ABF5-F1B3091EAA50"sv,     // no closing brace
      L"3780BA1D-2CE4-4739-ABF5-F1B3091EAA50}"sv,     // no opening brace
      L"(3780BA1D-2CE4-4739-ABF5-F1B3091EAA50)"sv,    // other brackets
      L" {3780BA1D-2CE4-4739-ABF5-F1B3091EAA50}"sv,   // leading blank
      L"{3780BA1D-2CE4-4739-ABF5-F1B3091EAA50} "sv,   // trailing blank
      L"{3780BA1D-2CE4-4739-ABF5-F1B3091EAA50}x"sv,   // trailing text
      L"{3780BA1D-2CE4-4739-ABF5-F1B3091EAA5}"sv,     // a digit short
      L"{3780BA1D-2CE4-4739-ABF5-F1B3091EAA500}"sv,   // a digit over
      L"{3780BA1G-2CE4-4739-ABF5-F1B3091EAA50}"sv,    // not a hex digit
      L"{3780BA1D-2CE4-4739-ABF5-F1B3091EAA5 }"sv,    // blank for a digit
      L"{+780BA1D-2CE4-4739-ABF5-F1B3091EAA50}"sv,    // a sign, which number parsers accept
      L"{0x80BA1D-2CE4-4739-ABF5-F1B3091EAA50}"sv,    // a hex prefix, likewise
      L"{3780BA1D2CE4-4739-ABF5-F1B3091EAA50-}"sv,    // dash out of place
      L"{3780BA1D-2CE4-4739-ABF5F1B3091EAA50-}"sv,    // dash out of place, end
      L"{3780BA1D_2CE4_4739_ABF5_F1B3091EAA50}"sv,    // other separators
      L"{3780BA1D-2CE4-4739-ABF5-F1B3\0""91EAA50}"sv,  // embedded null
  };
  for (const std::wstring_view text : texts) {
    EXPECT_FALSE(com::TryParseGuid(text).has_value()) << "accepted " << testing::PrintToString(std::wstring(text));
  }
}

TEST(Guid, ParseRaisesInvalidArgumentNamingTheText) {
  EXPECT_TRUE(IsEqualGUID(com::ParseGuid(L"{3780BA1D-2CE4-4739-ABF5-F1B3091EAA50}"), kSample));
  try {
    com::ParseGuid(L"{not-a-guid}");
    FAIL() << "no error raised";
  } catch (const com::Error& error) {
    EXPECT_EQ(error.code(), E_INVALIDARG);
    EXPECT_NE(error.message().find(L"\"{not-a-guid}\""), std::wstring::npos) << error.what();
  }
}

TEST(Guid, NewGuidsAreDistinctAndRoundTripThroughText) {
  const GUID first = com::NewGuid();
  const GUID second = com::NewGuid();
  EXPECT_FALSE(IsEqualGUID(first, GUID_NULL));
  EXPECT_FALSE(IsEqualGUID(first, second));
  const std::optional<GUID> read = com::TryParseGuid(com::GuidToString(first));
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(IsEqualGUID(*read, first));
}

}  // namespace
