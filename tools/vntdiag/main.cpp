// vntdiag <ProgID | path of a DLL>: why an Office host does or does not load a COM add-in.
// Prints what decides it for every host, each line with its verdict and what to do; exit code 0
// when nothing stands in the way, 1 otherwise, 2 on a usage error.
#include <windows.h>
#include <objbase.h>

#include <cstdio>

#include "tools/vntdiag/diagnosis.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fwprintf(stderr, L"usage: vntdiag <ProgID | path of the add-in's DLL>\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const vntdiag::Report report = vntdiag::Diagnose(argv[1]);
  vntdiag::Print(report, stdout);
  CoUninitialize();
  return report.Faulty() ? 1 : 0;
}
