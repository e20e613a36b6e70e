#include "bench/addin_config.h"

#include "com/dispatch.h"

namespace bench {

AddInConfig& Config() {
  static AddInConfig config;
  return config;
}

}  // namespace bench

void WINAPI VntBenchConfigure(int controls, bench::HandlerHook hook) {
  bench::Config().controls = controls;
  bench::Config().hook = hook;
}

void WINAPI VntBenchDispatchCounts(std::uint64_t* invokes, std::uint64_t* lookups) {
  const com::DispatchCounts counts = com::DispatchCallCounts();
  if (invokes != nullptr) *invokes = counts.invokes;
  if (lookups != nullptr) *lookups = counts.lookups;
}
