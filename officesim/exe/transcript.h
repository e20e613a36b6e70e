// The transcript a host program writes: one UTF-8 line at a time to its standard output,
// written through at once so that a reader sees each line as it happens.
#pragma once

#include <windows.h>

#include <string_view>

namespace officesim {

class Transcript {
 public:
  // Writes to out (not owned); a null or invalid handle (no standard output) drops the lines.
  explicit Transcript(HANDLE out) noexcept : out_(out) {}

  void Line(std::wstring_view text) noexcept;
  // "  text": what a command did or printed.
  void Detail(std::wstring_view text) noexcept;

 private:
  HANDLE out_;
};

}  // namespace officesim
