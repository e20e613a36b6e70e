#include "platform/bitmap.h"

#include <string>

#include "platform/win32_error.h"

namespace platform {
namespace {

// Far above any glyph or picture the add-ins handle, and small enough that a 32-bit bitmap
// of it is a sane allocation.
constexpr int kMaxSide = 16384;

void CheckSize(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    throw Win32Error(ERROR_INVALID_PARAMETER, L"Cannot make a bitmap of " + std::to_wstring(width) + L" by " +
                                                  std::to_wstring(height) + L" pixels");
  }
}

BITMAP InfoOf(HBITMAP bitmap) {
  BITMAP info{};
  if (GetObjectW(bitmap, sizeof info, &info) != sizeof info) ThrowLastError(L"Cannot read the bitmap's size");
  return info;
}

// BitBlt between two bitmaps, each selected into a memory device context for the call.
void Blit(HBITMAP target, HBITMAP source, const RECT& source_rect, POINT destination) {
  const int width = source_rect.right - source_rect.left;
  const int height = source_rect.bottom - source_rect.top;
  if (width <= 0 || height <= 0) return;
  MemoryDc target_dc;
  SelectedObject target_selected(target_dc.get(), target);
  BOOL done = FALSE;
  if (source == target) {
    // A bitmap can be selected into only one device context at a time.
    done = BitBlt(target_dc.get(), destination.x, destination.y, width, height, target_dc.get(), source_rect.left,
                  source_rect.top, SRCCOPY);
  } else {
    MemoryDc source_dc;
    SelectedObject source_selected(source_dc.get(), source);
    done = BitBlt(target_dc.get(), destination.x, destination.y, width, height, source_dc.get(), source_rect.left,
                  source_rect.top, SRCCOPY);
  }
  if (!done) ThrowLastError(L"Cannot copy between bitmaps");
}

}  // namespace

MemoryDc::MemoryDc() : dc_(CreateCompatibleDC(nullptr)) {
  if (dc_ == nullptr) ThrowLastError(L"Cannot make a memory device context");
}

MemoryDc::~MemoryDc() { DeleteDC(dc_); }

WindowDc::WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {
  if (dc_ == nullptr) ThrowLastError(L"Cannot get a device context");
}

WindowDc::~WindowDc() { ReleaseDC(window_, dc_); }

SelectedObject::SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {
  if (previous_ == nullptr || previous_ == HGDI_ERROR) {
    ThrowWin32Error(ERROR_INVALID_HANDLE, L"Cannot select the object into the device context");
  }
}

SelectedObject::~SelectedObject() { SelectObject(dc_, previous_); }

Bitmap Bitmap::CreateCompatible(int width, int height) {
  CheckSize(width, height);
  WindowDc screen;
  HBITMAP bitmap = CreateCompatibleBitmap(screen.get(), width, height);
  if (bitmap == nullptr) ThrowLastError(L"Cannot make a screen-compatible bitmap");
  Bitmap result(bitmap);
  result.Fill(RGB(0, 0, 0));  // a compatible bitmap starts with undefined contents
  return result;
}

Bitmap Bitmap::CreateDib(int width, int height, int bits_per_pixel) {
  CheckSize(width, height);
  if (bits_per_pixel != 24 && bits_per_pixel != 32) {
    throw Win32Error(ERROR_INVALID_PARAMETER,
                     L"Cannot make a bitmap of " + std::to_wstring(bits_per_pixel) + L" bits per pixel");
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down, as one reads pictures
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bits_per_pixel);
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) ThrowLastError(L"Cannot make a device-independent bitmap");
  return Bitmap(bitmap);  // a new DIB section is zero-filled: black
}

Bitmap Bitmap::Attach(HBITMAP owned) noexcept { return Bitmap(owned); }

int Bitmap::width() const { return Info().bmWidth; }

int Bitmap::height() const { return Info().bmHeight; }

Bitmap Bitmap::CopyOf(HBITMAP bitmap) {
  const BITMAP info = InfoOf(bitmap);
  Bitmap copy = CreateCompatible(info.bmWidth, info.bmHeight);
  Blit(copy.get(), bitmap, RECT{0, 0, info.bmWidth, info.bmHeight}, POINT{0, 0});
  return copy;
}

Bitmap Bitmap::Copy() const {
  Info();
  return CopyOf(get());
}

void Bitmap::Fill(COLORREF color) {
  const BITMAP info = Info();
  UniqueBrush brush(CreateSolidBrush(color));
  if (!brush) ThrowLastError(L"Cannot make a brush");
  MemoryDc dc;
  SelectedObject selected(dc.get(), get());
  RECT all{0, 0, info.bmWidth, info.bmHeight};
  if (!FillRect(dc.get(), &all, brush.get())) ThrowLastError(L"Cannot fill the bitmap");
}

COLORREF Bitmap::Pixel(int x, int y) const {
  CheckPoint(x, y);
  MemoryDc dc;
  SelectedObject selected(dc.get(), get());
  const COLORREF color = GetPixel(dc.get(), x, y);
  if (color == CLR_INVALID) ThrowLastError(L"Cannot read a pixel of the bitmap");
  return color;
}

void Bitmap::SetPixel(int x, int y, COLORREF color) {
  CheckPoint(x, y);
  MemoryDc dc;
  SelectedObject selected(dc.get(), get());
  if (SetPixelV(dc.get(), x, y, color) == FALSE) ThrowLastError(L"Cannot set a pixel of the bitmap");
}

void Bitmap::CopyFrom(const Bitmap& source, const RECT& source_rect, POINT destination) {
  Info();
  source.Info();
  Blit(get(), source.get(), source_rect, destination);
}

BITMAP Bitmap::Info() const {
  if (!bitmap_) throw Win32Error(ERROR_INVALID_HANDLE, L"The bitmap is empty");
  return InfoOf(get());
}

void Bitmap::CheckPoint(int x, int y) const {
  const BITMAP info = Info();
  if (x < 0 || y < 0 || x >= info.bmWidth || y >= info.bmHeight) {
    throw Win32Error(ERROR_INVALID_PARAMETER, L"Pixel (" + std::to_wstring(x) + L", " + std::to_wstring(y) +
                                                  L") lies outside the " + std::to_wstring(info.bmWidth) + L" by " +
                                                  std::to_wstring(info.bmHeight) + L" bitmap");
  }
}

}  // namespace platform
