// What the code-driven registrar and add-in learn from the machine rather than from a host
// object: the running programs, and a host's major version from its executable.
#pragma once

#include <string>
#include <vector>

namespace vrk {

// A snapshot of the running programs' names, upper-cased, in the system's order; "UNKNOWN"
// for a process that cannot be opened. Filled at construction.
class TProcessList {
 public:
  TProcessList();
  // A list of the given names (upper-cased), as a fill would have found them.
  explicit TProcessList(std::vector<std::wstring> names);

  const std::vector<std::wstring>& Names() const noexcept { return names_; }
  // An entry equals the upper-cased image name (whole text, no path); false for "" and for
  // "UNKNOWN", which marks a process that could not be read, not a program of that name.
  bool IsRunning(const std::wstring& image_name) const;

  void FillFromSnapshot();
  void FillFromProcessIds();

 private:
  std::vector<std::wstring> names_;
};

// The executable name of each host (EXCEL.EXE, WINWORD.EXE, ...), by host kind ordinal.
const wchar_t* HostExecutableName(int host_kind) noexcept;

// The major product version of the local server that serves a host ProgID, plus 1 for
// "MapPoint.Application" (whose executable counts one lower); 0 when it cannot be found.
int GetHostMajorVersion(const std::wstring& prog_id);

}  // namespace vrk
