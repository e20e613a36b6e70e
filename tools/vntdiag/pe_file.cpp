#include "tools/vntdiag/pe_file.h"

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace vntdiag {
namespace {

template <class T>
bool ReadAt(const std::vector<char>& image, size_t offset, T& out) {
  if (offset > image.size() || image.size() - offset < sizeof(T)) return false;
  std::memcpy(&out, image.data() + offset, sizeof(T));
  return true;
}

// The file offset of a relative virtual address, through the section table.
std::optional<size_t> FileOffset(const std::vector<IMAGE_SECTION_HEADER>& sections, DWORD rva) {
  for (const IMAGE_SECTION_HEADER& section : sections) {
    const DWORD size = section.Misc.VirtualSize != 0 ? section.Misc.VirtualSize : section.SizeOfRawData;
    if (rva >= section.VirtualAddress && rva < section.VirtualAddress + size) {
      return static_cast<size_t>(rva - section.VirtualAddress) + section.PointerToRawData;
    }
  }
  return std::nullopt;
}

std::optional<PeFacts> Fail(std::wstring& why, const wchar_t* text) {
  why = text;
  return std::nullopt;
}

}  // namespace

std::optional<PeFacts> ReadPeFile(const std::wstring& path, std::wstring& why) {
  std::ifstream file(path.c_str(), std::ios::binary);
  if (!file) {
    why = L"the file cannot be opened";
    return std::nullopt;
  }
  const std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  IMAGE_DOS_HEADER dos{};
  DWORD signature = 0;
  IMAGE_FILE_HEADER header{};
  WORD magic = 0;
  if (!ReadAt(image, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
      !ReadAt(image, static_cast<size_t>(dos.e_lfanew), signature) || signature != IMAGE_NT_SIGNATURE ||
      !ReadAt(image, static_cast<size_t>(dos.e_lfanew) + 4, header) ||
      !ReadAt(image, static_cast<size_t>(dos.e_lfanew) + 4 + sizeof header, magic)) {
    why = L"the file is no Windows program or library";
    return std::nullopt;
  }
  PeFacts facts;
  const size_t optional_at = static_cast<size_t>(dos.e_lfanew) + 4 + sizeof header;
  IMAGE_DATA_DIRECTORY exports{};
  if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
    IMAGE_OPTIONAL_HEADER64 optional{};
    if (!ReadAt(image, optional_at, optional)) return Fail(why, L"the PE header is cut short");
    facts.bits = 64;
    if (optional.NumberOfRvaAndSizes > 0) exports = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  } else if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
    IMAGE_OPTIONAL_HEADER32 optional{};
    if (!ReadAt(image, optional_at, optional)) return Fail(why, L"the PE header is cut short");
    facts.bits = 32;
    if (optional.NumberOfRvaAndSizes > 0) exports = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  } else {
    why = L"the PE header names no known machine";
    return std::nullopt;
  }
  std::vector<IMAGE_SECTION_HEADER> sections(header.NumberOfSections);
  const size_t sections_at = optional_at + header.SizeOfOptionalHeader;
  for (size_t i = 0; i < sections.size(); ++i) {
    if (!ReadAt(image, sections_at + i * sizeof(IMAGE_SECTION_HEADER), sections[i])) {
      return Fail(why, L"the section table is cut short");
    }
  }
  if (exports.VirtualAddress == 0) return facts;
  IMAGE_EXPORT_DIRECTORY directory{};
  const std::optional<size_t> directory_at = FileOffset(sections, exports.VirtualAddress);
  if (!directory_at || !ReadAt(image, *directory_at, directory)) return facts;
  const std::optional<size_t> names_at = FileOffset(sections, directory.AddressOfNames);
  for (DWORD i = 0; names_at && i < directory.NumberOfNames && i < 65536; ++i) {
    DWORD name_rva = 0;
    if (!ReadAt(image, *names_at + i * sizeof(DWORD), name_rva)) break;
    const std::optional<size_t> name_at = FileOffset(sections, name_rva);
    if (!name_at || *name_at >= image.size()) continue;
    const char* begin = image.data() + *name_at;
    const size_t length = strnlen(begin, image.size() - *name_at);
    facts.exports.emplace_back(begin, length);
  }
  return facts;
}

}  // namespace vntdiag
