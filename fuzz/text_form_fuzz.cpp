// Text-form parser: any text either compiles or fails with persist::Error; what compiles is a
// form whose text compiles again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "persist/error.h"
#include "persist/text_form.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::uint8_t> form;
  try {
    form = persist::TextToForm(text);
  } catch (const persist::Error&) {
    return 0;
  }
  std::string rendered;
  try {
    rendered = persist::FormToText(form);
  } catch (const persist::Error& e) {
    fuzz::Require(false, "a compiled text is no form", [&] { return e.what(); });
  }
  std::vector<std::uint8_t> again;
  try {
    again = persist::TextToForm(rendered);
  } catch (const persist::Error& e) {
    fuzz::Require(false, "the text of a compiled form does not compile",
                  [&] { return std::string(e.what()) + "\n" + rendered; });
  }
  fuzz::Require(again == form, "text -> form -> text -> form gives another form", [&] { return rendered; });
  return 0;
}
