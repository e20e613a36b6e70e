// The benchmark's runs: an add-in through its phases in the in-process simulated Excel, and
// the unregistration of a benchmark add-in against Excel as a separate process.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "bench/layout.h"
#include "bench/timed_addin.h"

namespace bench {

enum Phase { kFirstStart, kNormalStart, kEvents, kUserUnload, kShutdown, kPhaseCount };
const wchar_t* PhaseName(Phase phase);

enum class Framework { kComponent, kCodeDriven };

// One add-in library next to the program.
struct AddInUnderTest {
  std::wstring name;      // "bench component", "vntXLEditTest2"
  std::wstring library;   // "vntBenchComponent.dll"
  std::wstring prog_id;
  Framework framework;
  bool configurable;      // a benchmark add-in: takes its size and handler hook
  std::wstring tag_prefix;   // benchmark add-ins: their tags
  std::wstring bar_prefix;   // benchmark add-ins: their bars' names
  std::vector<std::wstring> fixed_tags;  // the real plug-ins: their edit boxes' tags
};

struct PhaseResult {
  std::vector<Sample> repeats;
};

struct RunResult {
  const AddInUnderTest* add_in = nullptr;
  int size = 0;  // controls
  PhaseResult phases[kPhaseCount];
  long builtin_bars = 0;    // bars of a fresh Excel, ahead of the add-in's
  std::vector<std::wstring> problems;  // what went wrong (a handler that never ran, ...)
};

struct UnregisterResult {
  const AddInUnderTest* add_in = nullptr;
  int size = 0;
  std::vector<double> wall_ms;
  long invokes = 0;  // cross-process calls of the last repeat
  long lookups = 0;
  long left_bars = 0;      // the add-in's bars still in Excel afterwards
  long left_controls = 0;  // and its controls
  std::vector<std::wstring> problems;
};

// Loads the library, registers it (its DllRegisterServer) and keeps it loaded.
class Library {
 public:
  explicit Library(const AddInUnderTest& add_in);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool loaded() const noexcept { return module_ != nullptr; }
  const std::wstring& error() const noexcept { return error_; }
  // Sets the number of controls and the handler hook (benchmark add-ins only).
  void Configure(int controls) const;
  HRESULT Register() const;
  HRESULT Unregister() const;
  // Calls made through com::Dispatch so far (benchmark add-ins only).
  void DispatchCounts(long& invokes, long& lookups) const;

 private:
  HRESULT CallExport(const char* name) const;

  const AddInUnderTest& add_in_;
  HMODULE module_ = nullptr;
  std::wstring error_;
};

// The tags of the controls an add-in makes, with their kinds.
std::vector<ControlSpec> ControlsOf(const AddInUnderTest& add_in, int size);

RunResult RunPhases(const Library& library, const AddInUnderTest& add_in, int size, int repeats);
UnregisterResult RunUnregistration(const Library& library, const AddInUnderTest& add_in, int size, int repeats);

// Installs the simulated Excel next to the program as a local server (EXCEL.EXE --install).
bool InstallExcel(std::wstring& error);

}  // namespace bench
