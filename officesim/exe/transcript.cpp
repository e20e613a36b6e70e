#include "officesim/exe/transcript.h"

#include <string>

#include "platform/text.h"

namespace officesim {

void Transcript::Line(std::wstring_view text) noexcept {
  if (out_ == nullptr || out_ == INVALID_HANDLE_VALUE) return;
  try {
    std::string bytes = platform::ToUtf8(text);
    bytes += '\n';
    const char* next = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      DWORD written = 0;
      if (!WriteFile(out_, next, static_cast<DWORD>(left), &written, nullptr) || written == 0) return;
      next += written;
      left -= written;
    }
  } catch (...) {
    // Out of memory for one line of output: the transcript loses the line, the host goes on.
  }
}

void Transcript::Detail(std::wstring_view text) noexcept {
  try {
    Line(L"  " + std::wstring(text));
  } catch (...) {
    // As above.
  }
}

}  // namespace officesim
