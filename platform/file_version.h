// The fixed file information of an executable's version resource.
#pragma once

#include <optional>
#include <string>

namespace platform {

struct FileVersion {
  unsigned major = 0, minor = 0, build = 0, revision = 0;
};

// The product version of the file at path (dwProductVersionMS / LS of its root block);
// std::nullopt when the file cannot be read or has no version resource.
std::optional<FileVersion> FileProductVersion(const std::wstring& path);

}  // namespace platform
