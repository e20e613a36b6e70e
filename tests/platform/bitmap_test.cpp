/*
 * Tests platform::Bitmap, from creation and pixel access through copying to .bmp images held in
 * memory, and lastly the scope that selects a bitmap into a device context. Drawing checks paint a
 * pattern that depends on position with Paint and read it back with HasPattern, so a shifted,
 * flipped or channel-swapped result shows. The reader gets its input from ImageBuilder, which lays
 * out bytes without judging them: valid cases list the four colours expected of a 2 by 2 picture,
 * corrupt ones a part of the error message. Refusals are expected as Win32Error exceptions.
 */
#include "platform/bitmap.h"

#include <windows.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/text.h"
#include "platform/win32_error.h"
#include "tests/platform/case_name.h"

namespace {

using platform::Bitmap;
using platform::Win32Error;
using Bytes = std::vector<std::uint8_t>;

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A colour per pixel that differs in every channel from its neighbours'.
COLORREF Pattern(int x, int y) {
  // Pattern(1, 2) is RGB(59, 147, 124). The added 17 keeps pixel (0, 0) from being black, the
  // colour of a new bitmap, so a first pixel that was never written is noticed. The masks wrap
  // larger sums: at (0, 4) green is 284 & 0xFF = 28.
  return RGB((x * 37 + y * 11) & 0xFF, (x * 5 + y * 71) & 0xFF, (x * 101 + y * 3 + 17) & 0xFF);
}

void Paint(Bitmap& bitmap) {
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) bitmap.SetPixel(x, y, Pattern(x, y));
  }
}

// Returns an AssertionResult rather than a bool so that EXPECT_TRUE prints the first wrong pixel.
// The coordinates go out before std::hex and stay decimal; the colours are COLORREF values, so
// their hex digits read blue, green, red.
testing::AssertionResult HasPattern(const Bitmap& bitmap) {
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) {
      if (bitmap.Pixel(x, y) != Pattern(x, y)) {
        return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << bitmap.Pixel(x, y)
                                           << ", expected 0x" << Pattern(x, y);
      }
    }
  }
  return testing::AssertionSuccess();
}

TEST(Bitmap, MadeInEachFormatWithItsSizeAndBlack) {
  // Width and height differ so that swapping them would show, both in the sizes and at the last
  // pixel, (15, 14).
  const Bitmap bitmaps[] = {Bitmap::CreateDib(16, 15, 32), Bitmap::CreateDib(16, 15, 24),
                            Bitmap::CreateCompatible(16, 15)};
  for (const Bitmap& bitmap : bitmaps) {
    EXPECT_EQ(bitmap.width(), 16);
    EXPECT_EQ(bitmap.height(), 15);
    EXPECT_EQ(bitmap.Pixel(0, 0), kBlack);
    EXPECT_EQ(bitmap.Pixel(15, 14), kBlack);
  }
}

TEST(Bitmap, RefusesSizesAndDepthsItCannotMake) {
  struct Case {
    int width, height, bits;
  };
  // Each case has one bad value. 100000 by 16 at 32 bits is only 6,400,000 bytes, so that case is
  // about a long side and not about a huge total.
  for (const Case& c : {Case{0, 16, 32}, Case{16, 0, 32}, Case{-1, 16, 32}, Case{16, -16, 24}, Case{100000, 16, 32},
                        Case{16, 16, 8}, Case{16, 16, 16}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
    try {
      Bitmap::CreateDib(c.width, c.height, c.bits);
      ADD_FAILURE() << "made a bitmap";
    } catch (const Win32Error& error) {
      // The Windows error constants are signed long literals; the cast avoids comparing signed
      // with unsigned.
      EXPECT_EQ(error.code(), static_cast<unsigned long>(ERROR_INVALID_PARAMETER));
    }
  }
  EXPECT_THROW(Bitmap::CreateCompatible(0, 5), Win32Error);
}

TEST(Bitmap, EmptyBitmapThrowsInsteadOfTouchingNothing) {
  Bitmap empty;
  EXPECT_FALSE(empty);
  EXPECT_THROW(empty.width(), Win32Error);
  EXPECT_THROW(empty.Pixel(0, 0), Win32Error);
  EXPECT_THROW(empty.Fill(kWhite), Win32Error);
  EXPECT_THROW(empty.ToFileImage(), Win32Error);
  Bitmap target = Bitmap::CreateDib(2, 2);
  // The target is valid here, so the exception can only come from the empty source.
  EXPECT_THROW(target.CopyFrom(empty, RECT{0, 0, 2, 2}, POINT{0, 0}), Win32Error);
}

class BitmapPixels : public testing::TestWithParam<int> {  // 24 or 32 bits, 0 for screen-compatible
 protected:
  Bitmap Make(int width, int height) const {
    return GetParam() == 0 ? Bitmap::CreateCompatible(width, height) : Bitmap::CreateDib(width, height, GetParam());
  }
};

TEST_P(BitmapPixels, FillAndSinglePixels) {
  Bitmap bitmap = Make(5, 3);
  bitmap.Fill(kMagenta);
  EXPECT_EQ(bitmap.Pixel(0, 0), kMagenta);
  EXPECT_EQ(bitmap.Pixel(4, 2), kMagenta);
  // Magenta has equal red and blue and would hide a swap of the two; the pattern does not. All
  // pixels are written before the first is read, so a write that spills into a neighbour is caught
  // as well.
  Paint(bitmap);
  EXPECT_TRUE(HasPattern(bitmap));
}

TEST_P(BitmapPixels, PointsOutsideAreErrors) {
  Bitmap bitmap = Make(4, 3);
  // The first four points lie one step beyond each edge: x = 4 is the width and y = 3 the height,
  // both already outside. INT_MAX would overflow in a bounds check that adds to the coordinate
  // before comparing.
  for (const POINT& p : {POINT{-1, 0}, POINT{0, -1}, POINT{4, 0}, POINT{0, 3}, POINT{INT_MAX, INT_MAX}}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_THROW(bitmap.Pixel(p.x, p.y), Win32Error);
    EXPECT_THROW(bitmap.SetPixel(p.x, p.y, kWhite), Win32Error);
  }
}

TEST_P(BitmapPixels, CopyFromDrawsTheRectangleAndNothingElse) {
  // The source keeps the default depth while the target takes the parameter's format, so the copy
  // also has to convert between formats.
  Bitmap source = Bitmap::CreateDib(6, 6);
  Paint(source);
  Bitmap target = Make(8, 8);
  target.Fill(kWhite);
  target.CopyFrom(source, RECT{1, 2, 4, 5}, POINT{4, 3});  // 3 by 3 from (1, 2) to (4, 3)
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 4 && x < 7 && y >= 3 && y < 6;
      // The copy moves pixels by (+3, +1), so the source position is found by subtracting: target
      // (4, 3) shows source (1, 2) and target (6, 5) shows source (3, 4). RECT's right and bottom
      // are exclusive, hence 3 pixels each way.
      EXPECT_EQ(target.Pixel(x, y), inside ? Pattern(x - 3, y - 1) : kWhite) << x << "," << y;
    }
  }
}

TEST_P(BitmapPixels, CopyIsIndependent) {
  Bitmap original = Make(4, 4);
  Paint(original);
  Bitmap copy = original.Copy();
  EXPECT_NE(copy.get(), original.get());
  EXPECT_TRUE(HasPattern(copy));
  // Different handles alone do not prove separate pixels. Blackening the original and checking the
  // copy again does.
  original.Fill(kBlack);
  EXPECT_TRUE(HasPattern(copy));
}

INSTANTIATE_TEST_SUITE_P(Formats, BitmapPixels, testing::Values(32, 24, 0),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("ScreenCompatible")
                                                  : "Dib" + std::to_string(info.param);
                         });

TEST(Bitmap, CopyWithinOneBitmap) {
  Bitmap bitmap = Bitmap::CreateDib(4, 1);
  Paint(bitmap);
  // Source and target are the same bitmap, and GDI lets a bitmap be selected into only one memory
  // context at a time, so one context for each side would not work here. Columns 0 and 1 go to 2
  // and 3; the two areas do not overlap.
  bitmap.CopyFrom(bitmap, RECT{0, 0, 2, 1}, POINT{2, 0});
  EXPECT_EQ(bitmap.Pixel(2, 0), Pattern(0, 0));
  EXPECT_EQ(bitmap.Pixel(3, 0), Pattern(1, 0));
  EXPECT_EQ(bitmap.Pixel(0, 0), Pattern(0, 0));
}

// Reads a little-endian value as the .bmp format stores it. memcpy is used because the offsets
// asked for, 2 and 10, are not multiples of 4. There is no bounds check: the caller must know that
// offset + 4 bytes exist.
std::uint32_t U32At(const Bytes& bytes, size_t offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

TEST(BitmapFile, RoundTripsThroughTheFileImage) {
  for (int bits : {24, 32}) {
    for (int width : {1, 5, 16}) {  // 24-bit rows of 1 and 5 pixels need padding
      SCOPED_TRACE(std::to_string(bits) + " bits, width " + std::to_string(width));
      Bitmap original = Bitmap::CreateDib(width, 3);
      Paint(original);
      const Bytes image = original.ToFileImage(bits);
      // Rounds a row up to whole 32-bit units. Width 5 at 24 bits: (120 + 31) / 32 = 4 units, 16
      // bytes, one of them padding. Width 16 gives 48 bytes and no padding.
      const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
      // 54 is the 14-byte file header plus the 40-byte info header. This must be an ASSERT, since
      // the lines below index into the image and would run past a shorter one.
      ASSERT_EQ(image.size(), 54 + stride * 3);
      EXPECT_EQ(image[0], 'B');
      EXPECT_EQ(image[1], 'M');
      EXPECT_EQ(U32At(image, 2), image.size());
      EXPECT_EQ(U32At(image, 10), 54u);
      // Bottom-up: the first row in the file is the picture's last.
      EXPECT_EQ(RGB(image[54 + 2], image[54 + 1], image[54]), Pattern(0, 2));
      EXPECT_TRUE(HasPattern(Bitmap::FromFileImage(image)));
    }
  }
  // 16 bits is refused for writing only; the reader accepts such images, as the cases further down
  // show.
  EXPECT_THROW(Bitmap::CreateDib(2, 2).ToFileImage(16), Win32Error);
}

// Builds .bmp images field by field, for images no writer of ours makes.
struct ImageBuilder {
  std::uint32_t header_size = 40;
  std::int32_t width = 2;
  std::int32_t height = 2;
  std::uint16_t planes = 1;
  std::uint16_t bits = 24;
  std::uint32_t compression = BI_RGB;
  // Independent of palette.size(), so that a case can declare more entries than it stores.
  std::uint32_t colours_used = 0;
  std::vector<std::uint32_t> masks;    // written after a 40-byte header, inside a larger one
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  Bytes pixels;                        // rows as stored
  // 64 bits wide so that the marker -1 stays distinct from the offset 0xFFFFFFFF, which one
  // corrupt case writes.
  std::int64_t pixel_offset = -1;      // -1: right after the palette

  // Joins file header, info header, masks, palette and pixels in file order. The info part is
  // built first because the pixel offset and the file size in the file header depend on its
  // length.
  Bytes Build() const {
    Bytes info;
    // The 12-byte core header has 16-bit sizes and no room for compression, masks or a colour
    // count, so those fields are ignored.
    if (header_size == 12) {
      Put32(info, 12);
      Put16(info, static_cast<std::uint16_t>(width), 0);
      Put16(info, static_cast<std::uint16_t>(height), 0);
      Put16(info, planes, 0);
      Put16(info, bits, 0);
    } else {
      Put32(info, header_size);
      Put32(info, static_cast<std::uint32_t>(width));
      Put32(info, static_cast<std::uint32_t>(height));
      Put16(info, planes, 0);
      Put16(info, bits, 0);
      Put32(info, compression);
      Put32(info, 0);  // image size
      Put32(info, 2835);
      Put32(info, 2835);
      Put32(info, colours_used);
      Put32(info, 0);
      for (size_t i = 0; i < masks.size() && header_size > 40; ++i) Put32(info, masks[i]);
      // Pads a larger header with zeros: with three masks 52 bytes are written and a 124-byte
      // header gets 72 more. It has to come before the masks of a 40-byte header are appended, or
      // it would cut them off again.
      info.resize(header_size, 0);
      if (header_size == 40) {
        for (std::uint32_t mask : masks) Put32(info, mask);
      }
    }
    // Entries are stored blue first: 0xFF0000, red, becomes 00 00 FF. A fourth zero byte follows
    // except under a core header, whose entries have 3 bytes.
    for (std::uint32_t colour : palette) {
      info.push_back(static_cast<std::uint8_t>(colour));
      info.push_back(static_cast<std::uint8_t>(colour >> 8));
      info.push_back(static_cast<std::uint8_t>(colour >> 16));
      if (header_size != 12) info.push_back(0);
    }
    // With a 40-byte header and no palette this is 54; two palette entries make it 62. An explicit
    // offset is written as it is, even where it points outside the file.
    const std::uint32_t offset =
        pixel_offset >= 0 ? static_cast<std::uint32_t>(pixel_offset) : static_cast<std::uint32_t>(14 + info.size());
    Bytes file{'B', 'M'};
    Put32(file, static_cast<std::uint32_t>(14 + info.size() + pixels.size()));
    Put32(file, 0);
    Put32(file, offset);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
  }

  static void Put16(Bytes& out, std::uint16_t value, int) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  static void Put32(Bytes& out, std::uint32_t value) {
    Put16(out, static_cast<std::uint16_t>(value), 0);
    Put16(out, static_cast<std::uint16_t>(value >> 16), 0);
  }
};

// Colours a 2 by 2 image shows, top row first.
struct ValidCase {
  // Also becomes the test's name through CaseName, so descriptions must still differ once their
  // punctuation and spaces have turned into underscores.
  const char* what;
  ImageBuilder image;
  COLORREF top_left, top_right, bottom_left, bottom_right;
};

ImageBuilder Image(std::uint32_t header_size, std::int32_t height, std::uint16_t bits, std::uint32_t compression,
                   std::vector<std::uint32_t> masks, std::vector<std::uint32_t> palette, Bytes pixels) {
  ImageBuilder image;
  image.header_size = header_size;
  image.height = height;
  image.bits = bits;
  image.compression = compression;
  image.masks = std::move(masks);
  image.palette = std::move(palette);
  // Reads the size from image.palette because the parameter has just been moved from. A core
  // header has no field for the count.
  image.colours_used = header_size == 12 ? 0 : static_cast<std::uint32_t>(image.palette.size());
  image.pixels = std::move(pixels);
  return image;
}

const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kGreen = RGB(0, 255, 0);
const COLORREF kBlue = RGB(0, 0, 255);

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ValidCase. It prints the description in place of the object's raw bytes.
void PrintTo(const ValidCase& c, std::ostream* out) { *out << c.what; }

class BitmapFileValid : public testing::TestWithParam<ValidCase> {};

TEST_P(BitmapFileValid, ReadsEveryFormat) {
  const ValidCase& c = GetParam();
  const Bitmap bitmap = Bitmap::FromFileImage(c.image.Build());
  ASSERT_EQ(bitmap.width(), 2);
  ASSERT_EQ(bitmap.height(), 2);
  // The palette case with 1 bit shows the order: its first stored row, 0x40, starts with bits 0
  // and 1, so the bottom row is entry 0, red, then entry 1, green. Narrow channels must widen to
  // the full range: 0x7C00 in 555 has red 31 and is expected as 255, not 248.
  EXPECT_EQ(bitmap.Pixel(0, 0), c.top_left);
  EXPECT_EQ(bitmap.Pixel(1, 0), c.top_right);
  EXPECT_EQ(bitmap.Pixel(0, 1), c.bottom_left);
  EXPECT_EQ(bitmap.Pixel(1, 1), c.bottom_right);
}

// Rows are bottom-up unless the height is negative; each row is padded to 4 bytes.
INSTANTIATE_TEST_SUITE_P(
    Formats, BitmapFileValid,
    testing::Values(
        ValidCase{"24 bits bottom up",
                  Image(40, 2, 24, BI_RGB, {}, {},
                        {0, 0, 255, 0, 255, 0, 0, 0,        // red green
                         255, 0, 0, 255, 255, 255, 0, 0}),  // blue white
                  kBlue, kWhite, kRed, kGreen},
        ValidCase{"24 bits top down",
                  Image(40, -2, 24, BI_RGB, {}, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}), kRed,
                  kGreen, kBlue, kWhite},
        ValidCase{"32 bits",
                  Image(40, 2, 32, BI_RGB, {}, {}, {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0}), kBlue,
                  kWhite, kRed, kGreen},
        ValidCase{"1 bit palette", Image(40, 2, 1, BI_RGB, {}, {0xFF0000, 0x00FF00}, {0x40, 0, 0, 0, 0x80, 0, 0, 0}),
                  kGreen, kRed, kRed, kGreen},
        ValidCase{"4 bits palette",
                  Image(40, 2, 4, BI_RGB, {}, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}, {0x12, 0, 0, 0, 0x30, 0, 0, 0}),
                  kBlue, kBlack, kRed, kGreen},
        ValidCase{"8 bits short palette", Image(40, 2, 8, BI_RGB, {}, {0xFFFFFF, 0x0000FF}, {0, 1, 0, 0, 1, 0, 0, 0}),
                  kBlue, kWhite, kWhite, kBlue},
        ValidCase{"16 bits 555", Image(40, 2, 16, BI_RGB, {}, {}, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F}),
                  kBlue, kWhite, kRed, kGreen},
        ValidCase{"16 bits 565 bit fields",
                  Image(40, 2, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, {},
                        {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}),
                  kBlue, kWhite, kRed, kGreen},
        ValidCase{"32 bits bit fields in a version 5 header",
                  Image(124, 2, 32, BI_BITFIELDS, {0x0000FF00, 0x00FF0000, 0xFF000000}, {},
                        {0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 255, 255}),
                  kBlue, kWhite, kRed, kGreen},
        ValidCase{"core header with a 3-byte palette",
                  Image(12, 2, 8, BI_RGB, std::vector<std::uint32_t>{}, std::vector<std::uint32_t>(256, 0x00FF00),
                        {0, 0, 0, 0, 0, 0, 0, 0}),
                  kGreen, kGreen, kGreen, kGreen}),
    [](const testing::TestParamInfo<ValidCase>& info) { return test::CaseName(info.param.what); });

// Two 24-bit pixels take 6 bytes, padded to 8; two rows make the 16 bytes. The built image is 70
// bytes long.
ImageBuilder Valid24() { return Image(40, 2, 24, BI_RGB, {}, {}, Bytes(16, 0x80)); }

// Applies a change to an otherwise valid image, so that a refusal can be traced to that change.
template <class Change>
ImageBuilder Changed(Change change) {
  ImageBuilder image = Valid24();
  change(image);
  return image;
}

struct CorruptCase {
  const char* what;
  Bytes image;
  // Every corrupt image gives the same error code, so this fragment is what tells one reason from
  // another. The search is case-sensitive.
  const wchar_t* says;  // part of the error message
};

// Works on its own copy. Cutting to 30 bytes keeps the file header and 16 of the 40 info header
// bytes. A length beyond the image would append zeros instead.
Bytes Cut(Bytes image, size_t length) {
  image.resize(length);
  return image;
}

Bytes WithSignature(Bytes image, char second) {
  image[1] = static_cast<std::uint8_t>(second);
  return image;
}

void PrintTo(const CorruptCase& c, std::ostream* out) { *out << c.what; }

class BitmapFileCorrupt : public testing::TestWithParam<CorruptCase> {};

TEST_P(BitmapFileCorrupt, IsRefusedWithAClearError) {
  const CorruptCase& c = GetParam();
  try {
    Bitmap::FromFileImage(c.image);
    ADD_FAILURE() << "the image was read";
  } catch (const Win32Error& error) {
    EXPECT_EQ(error.code(), static_cast<unsigned long>(ERROR_INVALID_DATA));
    EXPECT_NE(error.message().find(c.says), std::wstring::npos) << error.what();
  }
}

// The expected messages also fix the order of the checks: 14 zero bytes lack the signature too,
// yet must be reported as truncated.
INSTANTIATE_TEST_SUITE_P(
    Images, BitmapFileCorrupt,
    testing::Values(
        CorruptCase{"empty", Bytes{}, L"truncated"}, CorruptCase{"file header only", Bytes(14, 0), L"truncated"},
        CorruptCase{"no signature", WithSignature(Valid24().Build(), 'N'), L"\"BM\""},
        CorruptCase{"unknown header size", Changed([](ImageBuilder& i) { i.header_size = 41; }).Build(),
                    L"header size 41"},
        CorruptCase{"info header cut", Cut(Valid24().Build(), 30), L"truncated"},
        CorruptCase{"two planes", Changed([](ImageBuilder& i) { i.planes = 2; }).Build(), L"planes"},
        CorruptCase{"7 bits per pixel", Changed([](ImageBuilder& i) { i.bits = 7; }).Build(), L"7 bits"},
        CorruptCase{"0 bits per pixel", Changed([](ImageBuilder& i) { i.bits = 0; }).Build(), L"0 bits"},
        CorruptCase{"run-length compressed", Changed([](ImageBuilder& i) {
                                               i.bits = 8;
                                               i.compression = BI_RLE8;
                                             }).Build(),
                    L"compression 1"},
        CorruptCase{"bit fields with 24 bits", Changed([](ImageBuilder& i) { i.compression = BI_BITFIELDS; }).Build(),
                    L"compression 3"},
        CorruptCase{"zero width", Changed([](ImageBuilder& i) { i.width = 0; }).Build(), L"width"},
        CorruptCase{"negative width", Changed([](ImageBuilder& i) { i.width = -2; }).Build(), L"width"},
        CorruptCase{"zero height", Changed([](ImageBuilder& i) { i.height = 0; }).Build(), L"height"},
        CorruptCase{"most negative height", Changed([](ImageBuilder& i) { i.height = INT32_MIN; }).Build(), L"height"},
        CorruptCase{"too many pixels", Changed([](ImageBuilder& i) {
                                         // The product is 10,000,000,000 pixels. In 32 bits it
                                         // would wrap to 1,410,065,408, so the limit has to be
                                         // tested with wider arithmetic.
                                         i.width = 100000;
                                         i.height = 100000;
                                       }).Build(),
                    L"too large"},
        CorruptCase{"pixels cut short", Changed([](ImageBuilder& i) { i.pixels.pop_back(); }).Build(),
                    L"the pixel data"},
        CorruptCase{"pixel offset past the end", Changed([](ImageBuilder& i) { i.pixel_offset = 0xFFFFFFFF; }).Build(),
                    L"the pixel data"},
        CorruptCase{"pixel offset inside the headers", Changed([](ImageBuilder& i) { i.pixel_offset = 20; }).Build(),
                    L"inside the headers"},
        CorruptCase{"palette larger than the depth allows", Changed([](ImageBuilder& i) {
                                                              // One bit per pixel can address two colours, so a
                                                              // count of 3 is already too many.
                                                              i.bits = 1;
                                                              i.colours_used = 3;
                                                            }).Build(),
                    L"colour table"},
        CorruptCase{"palette past the end", Changed([](ImageBuilder& i) {
                                              i.bits = 8;
                                              // 200 entries are within the 256 that 8 bits allow,
                                              // but they need 800 bytes and the file ends right
                                              // after its headers.
                                              i.colours_used = 200;
                                              i.pixels.clear();
                                            }).Build(),
                    L"the colour table"},
        CorruptCase{"masks missing", Bytes(Image(40, 2, 32, BI_BITFIELDS, {}, {}, {}).Build()), L"the colour masks"}),
    [](const testing::TestParamInfo<CorruptCase>& info) { return test::CaseName(info.param.what); });

TEST(BitmapFile, EveryTruncationOfAValidImageIsRefused) {
  Bitmap original = Bitmap::CreateDib(3, 3);
  Paint(original);
  const Bytes image = original.ToFileImage(24);
  // The image is 54 + 3 * 12 = 90 bytes. Rows hold 9 bytes of colour and 3 of padding, so lengths
  // 87 to 89 lose nothing but padding and must be refused all the same.
  for (size_t length = 0; length < image.size(); ++length) {
    const Bytes cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_THROW(Bitmap::FromFileImage(cut), Win32Error) << length << " bytes";
  }
}

TEST(GdiScopes, SelectedBitmapGoesBackOutOfTheContext) {
  Bitmap bitmap = Bitmap::CreateDib(2, 2);
  platform::MemoryDc dc;
  // A new memory context already has a small default bitmap selected, so there is something to
  // compare with after the scope ends.
  HGDIOBJ original = GetCurrentObject(dc.get(), OBJ_BITMAP);
  {
    platform::SelectedObject selected(dc.get(), bitmap.get());
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), bitmap.get());
  }
  EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), original);
  // Selected nowhere any more, the bitmap can be used (and deleted) again.
  EXPECT_NO_THROW(bitmap.Fill(kWhite));
  EXPECT_THROW(platform::SelectedObject(dc.get(), nullptr), Win32Error);
}

}  // namespace
