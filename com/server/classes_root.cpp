#include "com/server/classes_root.h"

#include "platform/win32_error.h"

namespace com {

ClassesRootRedirection::ClassesRootRedirection(RegistrationScope scope) {
  if (scope != RegistrationScope::User) return;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                   user_classes_.put(), nullptr);
  if (status != ERROR_SUCCESS) {
    user_classes_.reset();
    platform::ThrowWin32Error(status, L"Cannot open HKEY_CURRENT_USER\\Software\\Classes");
  }
  status = RegOverridePredefKey(HKEY_CLASSES_ROOT, user_classes_.get());
  if (status != ERROR_SUCCESS) {
    user_classes_.reset();
    platform::ThrowWin32Error(status, L"Cannot redirect HKEY_CLASSES_ROOT for per-user registration");
  }
}

ClassesRootRedirection::~ClassesRootRedirection() {
  if (user_classes_) RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
}

}  // namespace com
