// Names for table-driven test cases, made from the case's description.
#pragma once

#include <cctype>
#include <string>

namespace test {

inline std::string CaseName(const char* what) {
  std::string name;
  for (const char* c = what; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

}  // namespace test
