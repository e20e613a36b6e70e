// The one error type of the persistence layer.
#pragma once

#include <stdexcept>
#include <string>

namespace persist {

// A stored form that cannot be read or an object that cannot be written: the message names
// what was wrong and, for a read, where (byte offset, property path).
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace persist
