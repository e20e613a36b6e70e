// Assertions that print HRESULTs readably: "0x80004005 (Unspecified error)".
#pragma once

#include <windows.h>

#include <string>

#include "gtest/gtest.h"

namespace test {

std::string DescribeHresult(HRESULT hr);

// The folder of the running test program, with a trailing backslash (where the built
// programs and libraries lie).
std::wstring ProgramFolder();

testing::AssertionResult HresultEquals(const char* expected_text, const char* actual_text, HRESULT expected,
                                       HRESULT actual);
testing::AssertionResult HresultSucceeded(const char* text, HRESULT hr);

}  // namespace test

#define EXPECT_HR(expected, actual) EXPECT_PRED_FORMAT2(::test::HresultEquals, expected, actual)
#define ASSERT_HR(expected, actual) ASSERT_PRED_FORMAT2(::test::HresultEquals, expected, actual)
#define EXPECT_SUCCEEDED(hr) EXPECT_PRED_FORMAT1(::test::HresultSucceeded, hr)
#define ASSERT_SUCCEEDED(hr) ASSERT_PRED_FORMAT1(::test::HresultSucceeded, hr)
