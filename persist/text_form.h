// The text rendering of a stored form, for forms written or reviewed by hand:
//   object CmdBar: TvntCommandBar
//     CommandBarName = 'TEST VNT 2'
//     ButtonTypes = {020000000100000001000000}
//   end
// Strings are quoted with '' for a quote and #n for any other character outside printable
// ASCII (a byte of 8-bit text, a UTF-16 unit of wide text); sets are [a, b], binaries {hex},
// collections <item ... end>, lists (a b).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace persist {

// Renders a binary stored form as text. Error (offset named) when the form is malformed.
std::string FormToText(std::span<const std::uint8_t> form);

// Compiles the text form to a binary stored form. Error (line and column named) when the
// text is malformed. A string with a character beyond #255 becomes a wide string; other
// strings become 8-bit text, so a wide string of such characters only comes back as 8-bit
// text (which reads back the same into a wide property through the Latin-1 conversion).
// Quoted characters are taken byte for byte.
std::vector<std::uint8_t> TextToForm(std::string_view text);

}  // namespace persist
