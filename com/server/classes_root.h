// Points HKEY_CLASSES_ROOT of this process at HKEY_CURRENT_USER\Software\Classes for the
// lifetime of the object, for per-user registration; does nothing for machine scope.
#pragma once

#include <windows.h>

#include "com/server/module.h"
#include "platform/registry.h"

namespace com {

class ClassesRootRedirection {
 public:
  explicit ClassesRootRedirection(RegistrationScope scope);
  ~ClassesRootRedirection();
  ClassesRootRedirection(const ClassesRootRedirection&) = delete;
  ClassesRootRedirection& operator=(const ClassesRootRedirection&) = delete;

 private:
  platform::UniqueHkey user_classes_;
};

}  // namespace com
