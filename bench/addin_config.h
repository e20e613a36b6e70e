// What the benchmark program tells a benchmark add-in library before the host loads it: how
// many controls to make, and whom to tell when an event reaches the add-in's handler. The
// library also answers how many host calls it made through com::Dispatch (the cross-process
// calls of unregistration). Exported as plain functions, looked up with GetProcAddress.
#pragma once

#include <windows.h>

#include <cstdint>

namespace bench {

// entering: true when a handler starts, false when it ends.
using HandlerHook = void(WINAPI*)(BOOL entering);

struct AddInConfig {
  int controls = 10;
  HandlerHook hook = nullptr;
};
AddInConfig& Config();

// Runs the hook around a handler's body (nothing when none is set).
class HandlerScope {
 public:
  HandlerScope() { Notify(TRUE); }
  ~HandlerScope() { Notify(FALSE); }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  static void Notify(BOOL entering) {
    if (Config().hook != nullptr) Config().hook(entering);
  }
};

}  // namespace bench

extern "C" {
void WINAPI VntBenchConfigure(int controls, bench::HandlerHook hook);
void WINAPI VntBenchDispatchCounts(std::uint64_t* invokes, std::uint64_t* lookups);
}
