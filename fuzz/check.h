// The fuzz targets' one way to report a broken property: print what and stop, so libFuzzer
// keeps the input as a crash. The detail is a callable, made only when the property fails
// (building it every run would cost more than the code under test).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void Broken(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "fuzz property broken: %.*s\n%.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void Require(bool holds, std::string_view what) {
  if (!holds) Broken(what, {});
}

template <class Detail>
void Require(bool holds, std::string_view what, Detail&& detail) {
  if (!holds) Broken(what, std::string(detail()));
}

}  // namespace fuzz
