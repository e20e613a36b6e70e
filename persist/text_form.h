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
#include <utility>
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

// A collection whose items have kinds the stored form keeps beside it, in a binary property
// written just before the collection: a 32-bit little-endian count, then one 32-bit
// little-endian code per item. In the text each item names its kind instead
// ("item: Edit"), and the compiler writes the binary property.
struct ItemKinds {
  std::string collection;          // "Buttons"
  std::string types;               // "ButtonTypes"
  std::vector<std::string> names;  // the kind names; a kind's code is its index
};

// A compiled text form with, for each construct of the form, the line of the text it came
// from, so that an error the reader reports at a byte can name the line.
struct CompiledForm {
  std::vector<std::uint8_t> bytes;
  std::vector<std::pair<std::size_t, std::size_t>> lines;  // (first byte, line), by byte

  // The line of the construct that holds byte offset (1 when there is none).
  std::size_t LineAt(std::size_t offset) const;
};

// TextToForm with item kinds: items of a collection named in kinds may name their kind
// ("item: Edit", every item or none); the compiler then writes the kinds property itself.
// Error (line named) for an unknown kind, a kinds property written as well as item kinds,
// or a kinds property whose count differs from the number of items.
CompiledForm CompileTextForm(std::string_view text, const std::vector<ItemKinds>& kinds = {});

}  // namespace persist
