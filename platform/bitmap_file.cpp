// The .bmp file image of a Bitmap: reading with every offset and size checked against the
// buffer before use, and writing 24- or 32-bit bottom-up rows.
#include <cstring>
#include <string>

#include "platform/bitmap.h"
#include "platform/win32_error.h"

namespace platform {
namespace {

// Turns the bytes of a .bmp file into a 32-bit Bitmap, and a Bitmap back into such bytes. Reading
// runs in stages that share one Layout: ReadHeaders fills it from the raw fields, CheckFormat
// rejects unsupported values and derives the table and pixel sizes, CheckPlacement compares those
// sizes with the buffer, and MakeInfo restates the headers for GDI. The order matters, because
// each stage relies on values the earlier ones have set or bounded. GDI then converts the pixels
// themselves, in both directions.
constexpr std::uint64_t kFileHeaderSize = 14;
constexpr std::uint64_t kInfoHeaderSize = 40;
// The core header stores width and height as 16-bit values, so its fields sit at other offsets
// than those of the later headers.
constexpr std::uint64_t kCoreHeaderSize = 12;
// Images with more pixels than this are refused before any allocation.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;

[[noreturn]] void Corrupt(const std::wstring& why) { throw Win32Error(ERROR_INVALID_DATA, L"Bitmap image: " + why); }

std::wstring Number(std::uint64_t value) { return std::to_wstring(value); }

// Little-endian reads that refuse to go past the end of the image.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> image) : image_(image) {}

  // Takes the end of a range, not its start and length. Offsets are 64-bit, so a pixel offset near
  // 4 GB plus the pixel size cannot wrap round to a small number and pass the check.
  void Need(std::uint64_t end, const wchar_t* what) const {
    if (end > image_.size()) {
      Corrupt(L"truncated: " + std::wstring(what) + L" needs " + Number(end) + L" bytes, the image has " +
              Number(image_.size()));
    }
  }
  std::uint32_t U32(std::uint64_t offset) const { return static_cast<std::uint32_t>(Bytes(offset, 4)); }
  std::uint16_t U16(std::uint64_t offset) const { return static_cast<std::uint16_t>(Bytes(offset, 2)); }
  std::int32_t I32(std::uint64_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
  // Checks nothing itself: the caller must have covered the range with Need first, as ReadHeaders
  // and CheckPlacement do.
  const std::uint8_t* At(std::uint64_t offset) const { return image_.data() + offset; }

 private:
  std::uint64_t Bytes(std::uint64_t offset, int count) const {
    Need(offset + count, L"the header");
    std::uint64_t value = 0;
    // Runs from the highest byte down, so the bytes 36 00 00 00 (hex) give 0x36, which is 54.
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | image_[offset + i];
    return value;
  }

  std::span<const std::uint8_t> image_;
};

// What the headers say, in BITMAPINFOHEADER terms.
struct Layout {
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: top-down rows
  std::uint16_t bits = 0;
  std::uint32_t compression = BI_RGB;
  std::uint64_t masks_offset = 0;   // three DWORD masks of a BI_BITFIELDS image
  std::uint64_t table_offset = 0;   // colour table
  std::uint32_t table_entries = 0;  // entries the image defines
  std::uint64_t entry_size = 4;     // RGBQUAD, or RGBTRIPLE in a core header
  std::uint64_t pixels_offset = 0;
  std::uint64_t pixels_size = 0;
};

bool KnownHeaderSize(std::uint32_t size) {
  // Each accepted size except the core one starts with the same 40 bytes, which lets ReadHeaders
  // use one set of offsets for them.
  return size == kCoreHeaderSize || size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

void ReadHeaders(const Reader& reader, Layout& layout) {
  // 18 bytes: the file header plus the size field of the next header, which must be known before
  // the rest can be measured.
  reader.Need(kFileHeaderSize + 4, L"the file header");
  if (reader.At(0)[0] != 'B' || reader.At(0)[1] != 'M') Corrupt(L"not a bitmap file (no \"BM\" signature)");
  layout.pixels_offset = reader.U32(10);
  const std::uint32_t header_size = reader.U32(kFileHeaderSize);
  if (!KnownHeaderSize(header_size)) Corrupt(L"unknown info header size " + Number(header_size));
  reader.Need(kFileHeaderSize + header_size, L"the info header");
  std::uint16_t planes = 0;
  if (header_size == kCoreHeaderSize) {
    // Unsigned here, so a core image cannot be top-down. Its table_entries stays 0, which
    // CheckFormat takes as a full table.
    layout.width = reader.U16(18);
    layout.height = reader.U16(20);
    planes = reader.U16(22);
    layout.bits = reader.U16(24);
    layout.entry_size = 3;
  } else {
    layout.width = reader.I32(18);
    layout.height = reader.I32(22);
    planes = reader.U16(26);
    layout.bits = reader.U16(28);
    layout.compression = reader.U32(30);
    layout.table_entries = reader.U32(46);
  }
  if (planes != 1) Corrupt(L"planes is " + Number(planes) + L", not 1");
  layout.table_offset = kFileHeaderSize + header_size;
  // Version 2 and later headers hold the masks themselves; a plain info header is followed by them.
  layout.masks_offset = header_size > kInfoHeaderSize ? kFileHeaderSize + kInfoHeaderSize : layout.table_offset;
  // With a 40-byte header the masks fill bytes 54 to 65, so the table moves to 66. Larger headers
  // also have them at 54, but inside the header, so their table offset stands.
  if (header_size == kInfoHeaderSize && layout.compression == BI_BITFIELDS) layout.table_offset += 12;
}

void CheckFormat(Layout& layout) {
  const std::uint16_t bits = layout.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    Corrupt(Number(bits) + L" bits per pixel is not a bitmap format");
  }
  // False for 1 to 8 bits, so an accepted image has masks or a colour table but not both. MakeInfo
  // depends on this, as it writes either one to the same place.
  const bool bitfields = layout.compression == BI_BITFIELDS && (bits == 16 || bits == 32);
  if (layout.compression != BI_RGB && !bitfields) {
    Corrupt(L"compression " + Number(layout.compression) + L" with " + Number(bits) +
            L" bits per pixel is not supported");
  }
  if (layout.width <= 0) Corrupt(L"width " + std::to_wstring(layout.width) + L" is not positive");
  // INT32_MIN has no positive counterpart in 32 bits, so the negation in FromFileImage would
  // overflow.
  if (layout.height == 0 || layout.height == INT32_MIN) {
    Corrupt(L"height " + std::to_wstring(layout.height) + L" is invalid");
  }
  const std::uint64_t rows = layout.height < 0 ? -static_cast<std::int64_t>(layout.height) : layout.height;
  // Both factors are below 2^31, so the 64-bit product cannot overflow. An image of 8192 by 8192
  // is exactly at the limit and passes.
  if (static_cast<std::uint64_t>(layout.width) * rows > kMaxPixels) {
    Corrupt(std::to_wstring(layout.width) + L" by " + Number(rows) + L" pixels is too large");
  }
  if (bits <= 8) {
    const std::uint32_t most = 1u << bits;
    // Zero stands for the full table, for example 16 entries at 4 bits.
    if (layout.table_entries == 0) layout.table_entries = most;
    if (layout.table_entries > most) {
      Corrupt(L"colour table of " + Number(layout.table_entries) + L" entries for " + Number(bits) +
              L" bits per pixel");
    }
  } else {
    layout.table_entries = 0;  // an optional palette for display only: not needed to read pixels
  }
  // Rows are padded to whole DWORDs: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 gives 3
  // DWORDs, so the stride is 12 bytes. Together with the pixel limit this keeps the total within
  // 2^28 bytes.
  const std::uint64_t stride = (static_cast<std::uint64_t>(layout.width) * bits + 31) / 32 * 4;
  layout.pixels_size = stride * rows;
}

void CheckPlacement(const Reader& reader, const Layout& layout) {
  if (layout.compression == BI_BITFIELDS) reader.Need(layout.masks_offset + 12, L"the colour masks");
  const std::uint64_t table_end = layout.table_offset + layout.table_entries * layout.entry_size;
  reader.Need(table_end, L"the colour table");
  // A gap between the table and the pixels is accepted; the ignored palette of a 16-, 24- or
  // 32-bit image may lie there.
  if (layout.pixels_offset < table_end) {
    Corrupt(L"pixel data offset " + Number(layout.pixels_offset) + L" lies inside the headers (they end at " +
            Number(table_end) + L")");
  }
  reader.Need(layout.pixels_offset + layout.pixels_size, L"the pixel data");
}

// A BITMAPINFO in the form GDI reads: info header, masks or a full colour table.
std::vector<std::uint32_t> MakeInfo(const Reader& reader, const Layout& layout) {
  const size_t header_words = sizeof(BITMAPINFOHEADER) / 4;
  // Sized for every index a pixel can hold, not for the entries the file defines: an 8-bit image
  // with 10 colours still gets 256, so a pixel of value 200 finds an entry.
  const size_t colours = layout.bits <= 8 ? (size_t{1} << layout.bits) : 0;
  std::vector<std::uint32_t> words(header_words + 3 + colours, 0);  // unused palette entries stay black
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = layout.width;
  // The sign is passed on, so GDI deals with top-down rows and nothing has to be reordered here.
  header.biHeight = layout.height;
  header.biPlanes = 1;
  header.biBitCount = layout.bits;
  header.biCompression = layout.compression;
  header.biClrUsed = static_cast<DWORD>(colours);
  std::memcpy(words.data(), &header, sizeof header);
  std::uint32_t* after = words.data() + header_words;
  if (layout.compression == BI_BITFIELDS) {
    for (int i = 0; i < 3; ++i) after[i] = reader.U32(layout.masks_offset + 4 * i);
  }
  for (std::uint32_t i = 0; i < layout.table_entries; ++i) {
    const std::uint8_t* entry = reader.At(layout.table_offset + i * layout.entry_size);
    // Bytes 10 20 30 (hex) become 0x00302010, an RGBQUAD in memory. Reading just three bytes suits
    // both entry sizes and leaves the reserved byte 0.
    after[i] = entry[0] | (entry[1] << 8) | (entry[2] << 16);  // blue, green, red
  }
  return words;
}

void AppendU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Low half first, so 54 is written as 36 00 00 00 (hex), the order Reader expects.
  AppendU16(out, value & 0xFFFF);
  AppendU16(out, value >> 16);
}

}  // namespace

Bitmap Bitmap::FromFileImage(std::span<const std::uint8_t> image) {
  const Reader reader(image);
  Layout layout;
  ReadHeaders(reader, layout);
  CheckFormat(layout);
  CheckPlacement(reader, layout);
  const std::vector<std::uint32_t> info = MakeInfo(reader, layout);
  // Rows copied to DWORD-aligned memory: the pixel offset in a file need not be aligned.
  std::vector<std::uint32_t> pixels(static_cast<size_t>(layout.pixels_size / 4));
  // The buffer matches exactly: each row is a multiple of 4 bytes, so the division by 4 above
  // loses nothing.
  std::memcpy(pixels.data(), reader.At(layout.pixels_offset), static_cast<size_t>(layout.pixels_size));
  const int rows = layout.height < 0 ? -layout.height : layout.height;
  Bitmap bitmap = CreateDib(layout.width, rows, 32);
  WindowDc screen;
  // The line count is positive even for a top-down image, since the direction comes from the
  // header. SetDIBits returns the number of lines it set, so anything but rows is a failure.
  const int copied = SetDIBits(screen.get(), bitmap.get(), 0, static_cast<UINT>(rows), pixels.data(),
                               reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
  if (copied != rows) ThrowLastError(L"Cannot convert the bitmap image");
  return bitmap;
}

std::vector<std::uint8_t> Bitmap::ToFileImage(int bits_per_pixel) const {
  // Neither depth needs a colour table or masks, so the pixels can follow the two headers
  // directly.
  if (bits_per_pixel != 24 && bits_per_pixel != 32) {
    throw Win32Error(ERROR_INVALID_PARAMETER,
                     L"Cannot write a bitmap image of " + std::to_wstring(bits_per_pixel) + L" bits per pixel");
  }
  const BITMAP source = Info();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = source.bmWidth;
  info.bmiHeader.biHeight = source.bmHeight;  // bottom-up, the usual file layout
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bits_per_pixel);
  info.bmiHeader.biCompression = BI_RGB;
  // For 3 by 2 pixels at 24 bits the stride is 12, the pixel data 24 bytes and the whole file 54 +
  // 24 = 78.
  const std::uint32_t stride = (static_cast<std::uint32_t>(source.bmWidth) * bits_per_pixel + 31) / 32 * 4;
  const std::uint32_t pixels_size = stride * static_cast<std::uint32_t>(source.bmHeight);
  const std::uint32_t offset = static_cast<std::uint32_t>(kFileHeaderSize + sizeof(BITMAPINFOHEADER));

  std::vector<std::uint8_t> file;
  file.reserve(offset + pixels_size);
  file.push_back('B');
  file.push_back('M');
  AppendU32(file, offset + pixels_size);
  AppendU32(file, 0);  // reserved
  AppendU32(file, offset);
  info.bmiHeader.biSizeImage = pixels_size;
  const auto* header = reinterpret_cast<const std::uint8_t*>(&info.bmiHeader);
  file.insert(file.end(), header, header + sizeof(BITMAPINFOHEADER));

  // Read into DWORD-aligned memory: the rows' place in the file (offset 54) is not aligned.
  std::vector<std::uint32_t> pixels(pixels_size / 4);
  WindowDc screen;
  const int copied =
      GetDIBits(screen.get(), get(), 0, static_cast<UINT>(source.bmHeight), pixels.data(), &info, DIB_RGB_COLORS);
  if (copied != source.bmHeight) ThrowLastError(L"Cannot read the bitmap's pixels");
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels.data());
  file.insert(file.end(), bytes, bytes + pixels_size);
  return file;
}

}  // namespace platform
