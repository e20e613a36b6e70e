// What vntdiag reads from a DLL's PE header without loading it (it may be of the other
// bitness): the machine it is built for and the names it exports.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vntdiag {

struct PeFacts {
  int bits = 0;                       // 32 or 64
  std::vector<std::string> exports;   // exported names
};

// The file's facts; std::nullopt when it cannot be read or is no PE image. why says what failed.
std::optional<PeFacts> ReadPeFile(const std::wstring& path, std::wstring& why);

}  // namespace vntdiag
