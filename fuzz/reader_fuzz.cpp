// Stored-form reader: any bytes read into the test module either fill it or fail with
// persist::Error and leave it as it was; a form that reads writes back as a form that reads
// back to the same bytes, and its text reads as the same module. The same bytes rendered as
// text either fail with persist::Error or give text that compiles to a form rendering as the
// same text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "persist/reader.h"
#include "persist/text_form.h"
#include "persist/writer.h"
#include "tests/persist/test_classes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Write(const test::TestModule& module) {
  persist::Writer writer;
  writer.WriteRoot(module);
  return writer.bytes();
}

// A module that already owns a bar, as when a form is read into a live module: a failed
// read must leave exactly that.
void AddExistingBar(test::TestModule& module) { module.CreateComponent<test::TestBar>().SetName("Existing"); }

// A form that reads, rendered as text and compiled again (as the form compiler does), reads
// as the same module.
void ReadThroughText(std::span<const std::uint8_t> form, const Bytes& written) {
  std::string text;
  try {
    text = persist::FormToText(form);
  } catch (const persist::Error&) {
    return;  // names the text cannot hold; RenderAsText checks the rest
  }
  test::TestModule module;
  AddExistingBar(module);
  try {
    const Bytes compiled = persist::TextToForm(text);
    persist::Reader reader(compiled, test::TestClasses());
    reader.ReadRoot(module);
  } catch (const persist::Error& e) {
    fuzz::Require(false, "the text of a form that reads does not read", [&] { return std::string(e.what()) + "\n" + text; });
  }
  fuzz::Require(Write(module) == written, "the text of a form reads as another module", [&] { return text; });
}

void ReadIntoModule(std::span<const std::uint8_t> form) {
  test::TestModule module;
  AddExistingBar(module);
  try {
    persist::Reader reader(form, test::TestClasses());
    reader.ReadRoot(module);
  } catch (const persist::Error& e) {
    fuzz::Require(module.component_count() == 1 && module.component(0).name() == "Existing",
                  "a failed read left the module's components changed", [&] { return e.what(); });
    fuzz::Require(module.name().empty(), "a failed read renamed the module", [&] { return e.what(); });
    fuzz::Require(!module.loading() && !module.component(0).loading(), "a failed read left loading set",
                  [&] { return e.what(); });
    return;
  }
  const Bytes written = Write(module);
  test::TestModule again;
  try {
    persist::Reader reader(written, test::TestClasses());
    reader.ReadRoot(again);
  } catch (const persist::Error& e) {
    fuzz::Require(false, "the writer's form of a read module does not read back", [&] { return e.what(); });
  }
  fuzz::Require(Write(again) == written, "a written form reads back as another form");
  ReadThroughText(form, written);
}

void RenderAsText(std::span<const std::uint8_t> form) {
  std::string text;
  try {
    text = persist::FormToText(form);
  } catch (const persist::Error&) {
    return;
  }
  Bytes compiled;
  try {
    compiled = persist::TextToForm(text);
  } catch (const persist::Error& e) {
    fuzz::Require(false, "the text of a form does not compile", [&] { return std::string(e.what()) + "\n" + text; });
  }
  std::string again;
  try {
    again = persist::FormToText(compiled);
  } catch (const persist::Error& e) {
    fuzz::Require(false, "a compiled text is no form", [&] { return e.what(); });
  }
  fuzz::Require(again == text, "a form's text compiles to a form of another text",
                [&] { return text + "\n----\n" + again; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> form(data, size);
  ReadIntoModule(form);
  RenderAsText(form);
  return 0;
}
