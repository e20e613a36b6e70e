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

// kBare: the hand-written add-in without a framework, the floor the others are held against.
enum class Framework { kComponent, kCodeDriven, kBare };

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
  // The registry functions the library imports that the benchmark does not count; empty when
  // every registry call of the library is counted.
  const std::wstring& uncounted_registry() const noexcept { return uncounted_registry_; }
  const std::wstring& path() const noexcept { return path_; }
  // Sets the number of controls and the handler hook (benchmark add-ins only).
  void Configure(int controls) const;
  HRESULT Register() const;
  HRESULT Unregister() const;
  // Calls made through com::Dispatch so far (benchmark add-ins only).
  void DispatchCounts(long& invokes, long& lookups) const;

 private:
  HRESULT CallExport(const char* name) const;

  const AddInUnderTest& add_in_;
  std::wstring path_;
  HMODULE module_ = nullptr;
  std::wstring error_;
  std::wstring uncounted_registry_;
};

// The tags of the controls an add-in makes, with their kinds.
std::vector<ControlSpec> ControlsOf(const AddInUnderTest& add_in, int size);

RunResult RunPhases(const Library& library, const AddInUnderTest& add_in, int size, int repeats);
UnregisterResult RunUnregistration(const Library& library, const AddInUnderTest& add_in, int size, int repeats);

// A whole EXCEL.EXE process, started with its add-ins, a commit in each of the add-in's edit
// boxes, quit: its wall time and the peak of its working set.
struct HostProcessResult {
  const AddInUnderTest* add_in = nullptr;  // null: the empty host (no add-in registered)
  std::vector<double> wall_ms;
  std::vector<double> peak_bytes;
  std::vector<std::wstring> problems;
};
// Registers the add-in (when given), runs one first start, then repeats normal starts.
HostProcessResult RunHostProcess(const Library* library, const AddInUnderTest* add_in, int repeats);

// The user's commit in an edit box no add-in watches, per commit (ms): what the host itself
// costs, against which an event of an add-in is measured. Empty when the commit found no box.
std::vector<double> EmptyHostCommitMs(int repeats);

// The library's file size and the size it has without its symbols and debug sections (what a
// stripped build ships).
struct LibrarySize {
  const AddInUnderTest* add_in = nullptr;
  long long file = 0;
  long long stripped = 0;
};
LibrarySize SizeOf(const Library& library, const AddInUnderTest& add_in);

// Installs the simulated Excel next to the program as a local server (EXCEL.EXE --install).
bool InstallExcel(std::wstring& error);

}  // namespace bench
