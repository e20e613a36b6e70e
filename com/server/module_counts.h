// The server's object and lock counts: DllCanUnloadNow answers S_OK only when both are zero.
#pragma once

namespace com {

class ModuleCounts {
 public:
  static void ObjectCreated() noexcept;
  static void ObjectDestroyed() noexcept;
  static void Lock() noexcept;
  static void Unlock() noexcept;
  static long Objects() noexcept;
  static long Locks() noexcept;
  static bool CanUnload() noexcept { return Objects() == 0 && Locks() == 0; }
};

}  // namespace com
