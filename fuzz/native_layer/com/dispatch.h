// Native stand-in for late-bound host objects: always empty, and any call on one raises.
#pragma once

#include <windows.h>

#include <string_view>

#include "com/error.h"
#include "native_only.h"

namespace com {

class Variant {
 public:
  long ToLong() const { native_layer::NotNative("Variant::ToLong"); }
};

class Dispatch {
 public:
  bool empty() const { return true; }
  IDispatch* get() const { return nullptr; }
  static Dispatch TryFromUnknown(IUnknown*, const IID&) { return {}; }
  static Dispatch FromVariant(const Variant&, const IID&) { native_layer::NotNative("Dispatch::FromVariant"); }
  template <class... Args>
  Variant Get(std::wstring_view, Args&&...) const {
    native_layer::NotNative("Dispatch::Get");
  }
  template <class... Args>
  Variant Call(std::wstring_view, Args&&...) const {
    native_layer::NotNative("Dispatch::Call");
  }
};

}  // namespace com
