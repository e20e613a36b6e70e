// vntdiag's findings: for an add-in (its ProgID or its DLL), everything that decides whether an
// Office host loads it, each with a verdict and what to do about it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vntdiag {

enum class Verdict { ok, note, fault };

struct Finding {
  std::wstring section;  // "class", "Excel", "start-up log", ...
  Verdict verdict;
  std::wstring what;
  std::wstring advice;  // what to do; empty when nothing is to be done
};

struct Report {
  std::vector<std::wstring> prog_ids;
  std::vector<Finding> findings;
  std::vector<std::wstring> loads_in;        // hosts that will load it
  std::vector<std::wstring> blocked_in;      // registered hosts where something stands in the way
  bool Faulty() const;
};

// Reads the registry, the DLL and the start-up log; never changes anything. target is a ProgID
// or the path of an add-in DLL (whose type library names its classes).
Report Diagnose(const std::wstring& target);

// The report as text: one section per subject, one line per finding, then the summary.
void Print(const Report& report, std::FILE* out);

}  // namespace vntdiag
