// What the native stand-ins raise when code that needs a host or the system is reached.
#pragma once

#include <stdexcept>
#include <string>

namespace native_layer {

[[noreturn]] inline void NotNative(const char* what) {
  throw std::logic_error(std::string(what) + " needs the Windows layer");
}

}  // namespace native_layer
