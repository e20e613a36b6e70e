#include "com/server/classes_root.h"

#include "com/error.h"

namespace com {

ClassesRootRedirection::ClassesRootRedirection(RegistrationScope scope) {
  if (scope != RegistrationScope::User) return;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                   &user_classes_, nullptr);
  if (status != ERROR_SUCCESS) {
    user_classes_ = nullptr;
    throw Error(L"Cannot open HKEY_CURRENT_USER\\Software\\Classes.", HRESULT_FROM_WIN32(status));
  }
  status = RegOverridePredefKey(HKEY_CLASSES_ROOT, user_classes_);
  if (status != ERROR_SUCCESS) {
    RegCloseKey(user_classes_);
    user_classes_ = nullptr;
    throw Error(L"Cannot redirect HKEY_CLASSES_ROOT for per-user registration.", HRESULT_FROM_WIN32(status));
  }
}

ClassesRootRedirection::~ClassesRootRedirection() {
  if (user_classes_ == nullptr) return;
  RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
  RegCloseKey(user_classes_);
}

}  // namespace com
