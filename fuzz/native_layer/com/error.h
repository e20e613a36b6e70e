// Native stand-in for the framework's error type.
#pragma once

#include <exception>
#include <string>

namespace com {

class Error : public std::exception {
 public:
  Error(std::wstring message, long code) : message_(std::move(message)), code_(code) {}
  const std::wstring& message() const noexcept { return message_; }
  long code() const noexcept { return code_; }
  const char* what() const noexcept override { return "com::Error"; }

 private:
  std::wstring message_;
  long code_;
};

}  // namespace com
