#include "com/server/module_counts.h"

#include <atomic>

namespace com {
namespace {

std::atomic<long> objects{0};
std::atomic<long> locks{0};

}  // namespace

void ModuleCounts::ObjectCreated() noexcept { ++objects; }
void ModuleCounts::ObjectDestroyed() noexcept { --objects; }
void ModuleCounts::Lock() noexcept { ++locks; }
void ModuleCounts::Unlock() noexcept { --locks; }
long ModuleCounts::Objects() noexcept { return objects; }
long ModuleCounts::Locks() noexcept { return locks; }

}  // namespace com
