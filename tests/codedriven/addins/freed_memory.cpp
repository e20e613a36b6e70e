// Memory this library frees is overwritten and held back for a while before the heap gets it
// again, so that code reading an object after its last reference went (an event sink whose
// handler unloaded the add-in) fails at once, instead of reading whatever is left there or
// what a new object put there meanwhile.
#include <malloc.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

constexpr unsigned char kFreed = 0xDD;  // an address made of it faults on x64 and on x86
constexpr size_t kHeldBack = 4096;

std::mutex g_lock;
std::array<void*, kHeldBack> g_held{};
size_t g_next = 0;

void Release(void* block, size_t size) noexcept {
  if (block == nullptr) return;
  std::memset(block, kFreed, size);
  void* oldest = nullptr;
  {
    const std::lock_guard<std::mutex> hold(g_lock);
    oldest = g_held[g_next];
    g_held[g_next] = block;
    g_next = (g_next + 1) % kHeldBack;
  }
  std::free(oldest);
}

}  // namespace

void operator delete(void* block) noexcept { Release(block, block != nullptr ? _msize(block) : 0); }
void operator delete(void* block, std::size_t) noexcept { Release(block, block != nullptr ? _msize(block) : 0); }
void operator delete[](void* block) noexcept { Release(block, block != nullptr ? _msize(block) : 0); }
void operator delete[](void* block, std::size_t) noexcept { Release(block, block != nullptr ? _msize(block) : 0); }
