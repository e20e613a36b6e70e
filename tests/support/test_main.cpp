// Test entry point: COM apartment-threaded on the main thread, as in an Office host.
#include <objbase.h>

#include <cstdio>

#include "gtest/gtest.h"

int main(int argc, char** argv) {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) {
    std::fprintf(stderr, "CoInitializeEx failed: 0x%08lX\n", static_cast<unsigned long>(hr));
    return 2;
  }
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  CoUninitialize();
  return result;
}
