#include "tests/support/registry_redirect.h"

#include <atomic>
#include <cwchar>
#include <memory>
#include <stdexcept>

#include "gtest/gtest.h"
#include "platform/text.h"
#include "platform/win32_error.h"

namespace test {
namespace {

constexpr wchar_t kTestsKey[] = L"Software\\vnt-tests";

std::atomic<bool> active{false};

// Unique per process and per redirection, so parallel test programs never share keys.
std::wstring UniqueName() {
  static std::atomic<unsigned> counter{0};
  return std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()) + L"-" +
         std::to_wstring(++counter);
}

platform::UniqueHkey CreateRealKey(const std::wstring& path) {
  platform::UniqueHkey key;
  const LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
  if (status != ERROR_SUCCESS) platform::ThrowWin32Error(status, L"Cannot create the test key " + path);
  return key;
}

bool ProcessIsRunning(DWORD id) {
  const std::unique_ptr<void, decltype(&CloseHandle)> process(OpenProcess(SYNCHRONIZE, FALSE, id), &CloseHandle);
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

// Keys left by test programs that died before cleaning up ("<process id>-..."), deleted so
// they do not pile up in the prefix. Keys named after this process are stale too: only one
// redirection lives at a time, and it deletes its keys when it ends.
void SweepStaleKeys() {
  platform::Registry registry(HKEY_CURRENT_USER);
  if (!registry.OpenKey(std::wstring(L"\\") + kTestsKey, false)) return;
  for (const std::wstring& name : registry.GetKeyNames()) {
    const DWORD id = static_cast<DWORD>(std::wcstoul(name.c_str(), nullptr, 10));
    if (id != 0 && (id == GetCurrentProcessId() || !ProcessIsRunning(id))) registry.DeleteKey(name);
  }
}

void Override(HKEY root, HKEY target, const wchar_t* root_name) {
  const LONG status = RegOverridePredefKey(root, target);
  if (status != ERROR_SUCCESS) {
    platform::ThrowWin32Error(status, std::wstring(L"Cannot redirect ") + root_name);
  }
}

}  // namespace

RedirectedRegistry::RedirectedRegistry(unsigned roots) : roots_(roots & kBoth) {
  if (active.exchange(true)) throw std::logic_error("a registry redirection is already active");
  base_path_ = std::wstring(kTestsKey) + L"\\" + UniqueName();
  try {
    SweepStaleKeys();
    // Both keys are made before any root is redirected: they must lie under the real HKCU.
    if (roots_ & kCurrentUser) current_user_target_ = CreateRealKey(TargetPath(HKEY_CURRENT_USER));
    if (roots_ & kClassesRoot) classes_root_target_ = CreateRealKey(TargetPath(HKEY_CLASSES_ROOT));
    if (roots_ & kCurrentUser) Override(HKEY_CURRENT_USER, current_user_target_.get(), L"HKEY_CURRENT_USER");
    if (roots_ & kClassesRoot) Override(HKEY_CLASSES_ROOT, classes_root_target_.get(), L"HKEY_CLASSES_ROOT");
  } catch (...) {
    Restore();
    DeleteKeys();
    active = false;
    throw;
  }
}

RedirectedRegistry::~RedirectedRegistry() {
  Restore();
  if (!DeleteKeys()) ADD_FAILURE() << "could not delete the test keys under HKCU\\" << platform::ToUtf8(base_path_);
  active = false;
}

bool RedirectedRegistry::redirects(HKEY root) const noexcept {
  if (root == HKEY_CURRENT_USER) return (roots_ & kCurrentUser) != 0;
  if (root == HKEY_CLASSES_ROOT) return (roots_ & kClassesRoot) != 0;
  return false;
}

std::wstring RedirectedRegistry::TargetPath(HKEY root) const {
  if (root == HKEY_CURRENT_USER) return base_path_ + L"\\HKCU";
  if (root == HKEY_CLASSES_ROOT) return base_path_ + L"\\HKCR";
  throw std::invalid_argument("only HKEY_CURRENT_USER and HKEY_CLASSES_ROOT are redirected");
}

HKEY RedirectedRegistry::TargetKey(HKEY root) const noexcept {
  if (root == HKEY_CURRENT_USER) return current_user_target_.get();
  if (root == HKEY_CLASSES_ROOT) return classes_root_target_.get();
  return nullptr;
}

void RedirectedRegistry::Restore() noexcept {
  // A null target gives the root back its default key. Restoring a root that was never
  // redirected is harmless.
  if (roots_ & kCurrentUser) RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  if (roots_ & kClassesRoot) RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
}

bool RedirectedRegistry::DeleteKeys() noexcept {
  current_user_target_.reset();
  classes_root_target_.reset();
  platform::Registry registry(HKEY_CURRENT_USER);
  const bool deleted = registry.DeleteKey(L"\\" + base_path_) || !registry.KeyExists(L"\\" + base_path_);
  // The shared parent stays: deleting it when it looks empty races with a test program that is
  // making its own key below it (that creation, or its sweep, then fails with "key deleted").
  return deleted;
}

}  // namespace test
