// Native stand-in for the command bar wrappers: there is never a host collection natively.
#pragma once

#include <string>

#include "com/dispatch.h"
#include "native_only.h"

namespace office {

class CommandBar {
 public:
  std::wstring Name() const { native_layer::NotNative("CommandBar::Name"); }
  std::wstring NameLocal() const { native_layer::NotNative("CommandBar::NameLocal"); }
};

class CommandBars {
 public:
  static CommandBars From(const com::Variant&) { native_layer::NotNative("CommandBars::From"); }
  static CommandBars TryFrom(const com::Variant&) { return {}; }
  bool empty() const { return true; }
  long Count() const { native_layer::NotNative("CommandBars::Count"); }
  CommandBar Item(long) const { native_layer::NotNative("CommandBars::Item"); }
};

}  // namespace office
