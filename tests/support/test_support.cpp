#include "tests/support/test_support.h"

#include <cstdio>

#include "com/error.h"
#include "platform/text.h"

namespace test {

std::string DescribeHresult(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return std::string(code) + " (" + platform::ToUtf8(com::HresultText(hr)) + ")";
}

testing::AssertionResult HresultEquals(const char* expected_text, const char* actual_text, HRESULT expected,
                                       HRESULT actual) {
  if (expected == actual) return testing::AssertionSuccess();
  return testing::AssertionFailure() << actual_text << " is " << DescribeHresult(actual) << ", expected "
                                     << expected_text << " = " << DescribeHresult(expected);
}

testing::AssertionResult HresultSucceeded(const char* text, HRESULT hr) {
  if (SUCCEEDED(hr)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << text << " failed with " << DescribeHresult(hr);
}

}  // namespace test
