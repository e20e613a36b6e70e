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

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring program(path, length);
  return program.substr(0, program.find_last_of(L'\\') + 1);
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
