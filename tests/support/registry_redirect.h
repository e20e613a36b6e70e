// Registry redirection for tests: for its lifetime, the process's HKEY_CURRENT_USER and/or
// HKEY_CLASSES_ROOT lead to fresh keys under the real
// HKEY_CURRENT_USER\Software\vnt-tests\<unique>, so tests never touch the real keys.
//
// NOTE: the redirection is process-wide (all threads) and acts on the registry API only.
// Under Wine, COM's own class lookups (CLSIDFromProgID, CoCreateInstance) do not follow a
// redirected HKEY_CLASSES_ROOT: they keep reading the real one.
#pragma once

#include <windows.h>

#include <string>

#include "platform/registry.h"

namespace test {

class RedirectedRegistry {
 public:
  enum Roots : unsigned { kCurrentUser = 1, kClassesRoot = 2, kBoth = kCurrentUser | kClassesRoot };

  // Makes the keys and redirects the chosen roots. Throws platform::Win32Error when it cannot
  // (nothing stays redirected then), std::logic_error when another redirection is active.
  explicit RedirectedRegistry(unsigned roots = kBoth);
  // Restores the roots and deletes every key made meanwhile; a failure is a test failure.
  ~RedirectedRegistry();

  RedirectedRegistry(const RedirectedRegistry&) = delete;
  RedirectedRegistry& operator=(const RedirectedRegistry&) = delete;

  bool redirects(HKEY root) const noexcept;
  // Path under the real HKEY_CURRENT_USER of the key that stands in for root:
  // "Software\vnt-tests\<unique>\HKCU" or "...\HKCR".
  std::wstring TargetPath(HKEY root) const;
  // "Software\vnt-tests\<unique>": everything this redirection made lies below it.
  const std::wstring& BasePath() const noexcept { return base_path_; }
  // An open handle to the real key standing in for root (null when root is not redirected),
  // to look at what writes through the redirected root really did.
  HKEY TargetKey(HKEY root) const noexcept;

 private:
  void Restore() noexcept;
  bool DeleteKeys() noexcept;

  unsigned roots_;
  std::wstring base_path_;
  platform::UniqueHkey current_user_target_;
  platform::UniqueHkey classes_root_target_;
};

}  // namespace test
