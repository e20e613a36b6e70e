// The module of the Excel test add-in, built from the test classes, and its stored form
// composed by hand.
#pragma once

#include <string>
#include <string_view>

#include "tests/persist/form_bytes.h"
#include "tests/persist/test_classes.h"

namespace test {

inline constexpr char kTag1[] = "{3780BA1D-2CE4-4739-ABF5-F1B3091EAA50}";
inline constexpr char kTag2[] = "{97310D05-C3A1-4086-B95E-E9DE81B4F9D1}";

inline std::u16string Wide(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// One bar with two edit boxes bound to the module's handlers.
void BuildExampleModule(TestModule& module);
FormBytes ExampleModuleBytes();

}  // namespace test
