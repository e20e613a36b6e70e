// Bitmaps and the GDI objects around them: owners for bitmaps, device contexts and object
// selections, pixel access and copies, and the .bmp file image.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// Owner of a GDI object (brush, pen, font, bitmap): deleted on destruction. Move-only.
// NOTE: delete only objects no device context has selected; SelectedObject takes care of that.
template <class Handle>
class UniqueGdiObject {
 public:
  UniqueGdiObject() noexcept = default;
  explicit UniqueGdiObject(Handle object) noexcept : object_(object) {}
  ~UniqueGdiObject() { reset(); }

  UniqueGdiObject(UniqueGdiObject&& other) noexcept : object_(other.release()) {}
  UniqueGdiObject& operator=(UniqueGdiObject&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueGdiObject(const UniqueGdiObject&) = delete;
  UniqueGdiObject& operator=(const UniqueGdiObject&) = delete;

  Handle get() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  Handle release() noexcept {
    Handle object = object_;
    object_ = nullptr;
    return object;
  }
  void reset(Handle object = nullptr) noexcept {
    if (object_ != nullptr && object_ != object) DeleteObject(object_);
    object_ = object;
  }

 private:
  Handle object_ = nullptr;
};

using UniqueBrush = UniqueGdiObject<HBRUSH>;

// A memory device context compatible with the screen: deleted on destruction.
class MemoryDc {
 public:
  // Throws Win32Error when GDI has none to give.
  MemoryDc();
  ~MemoryDc();
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;

  HDC get() const noexcept { return dc_; }

 private:
  HDC dc_;
};

// A window's device context (the screen's for a null window): released on destruction.
class WindowDc {
 public:
  // Throws Win32Error when GDI has none to give.
  explicit WindowDc(HWND window = nullptr);
  ~WindowDc();
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;

  HDC get() const noexcept { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// Selects object into dc; the previous object goes back in on destruction.
class SelectedObject {
 public:
  // Throws Win32Error when the object cannot be selected (for example a bitmap that another
  // device context holds).
  SelectedObject(HDC dc, HGDIOBJ object);
  ~SelectedObject();
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// Owner of an HBITMAP, with the operations the frameworks and the host simulator need.
// Move-only; an empty Bitmap holds nothing and its operations throw.
class Bitmap {
 public:
  Bitmap() noexcept = default;

  // A bitmap in the screen's format, black.
  static Bitmap CreateCompatible(int width, int height);
  // A device-independent bitmap of 24 or 32 bits per pixel, black.
  static Bitmap CreateDib(int width, int height, int bits_per_pixel = 32);
  // Takes ownership of a bitmap nothing else deletes.
  static Bitmap Attach(HBITMAP owned) noexcept;
  // A new screen-compatible bitmap with the size and pixels of a bitmap someone else owns
  // (the clipboard's, for example).
  static Bitmap CopyOf(HBITMAP bitmap);
  // Reads the bytes of a .bmp file (uncompressed or bit-field images of 1, 4, 8, 16, 24 or
  // 32 bits per pixel) into a 32-bit bitmap. A truncated, corrupt or unsupported image throws
  // Win32Error (ERROR_INVALID_DATA) saying what is wrong; nothing outside image is read.
  static Bitmap FromFileImage(std::span<const std::uint8_t> image);

  Bitmap(Bitmap&&) noexcept = default;
  Bitmap& operator=(Bitmap&&) noexcept = default;

  HBITMAP get() const noexcept { return bitmap_.get(); }
  explicit operator bool() const noexcept { return static_cast<bool>(bitmap_); }
  // NOTE: the caller must delete the result.
  HBITMAP release() noexcept { return bitmap_.release(); }

  int width() const;
  int height() const;

  // A new screen-compatible bitmap with the same size and pixels.
  Bitmap Copy() const;
  void Fill(COLORREF color);
  // Pixel colour; a point outside the bitmap throws Win32Error.
  COLORREF Pixel(int x, int y) const;
  void SetPixel(int x, int y, COLORREF color);
  // Draws source_rect of source at destination (BitBlt, SRCCOPY). The source may be this
  // bitmap; parts outside either bitmap are clipped.
  void CopyFrom(const Bitmap& source, const RECT& source_rect, POINT destination);

  // The bytes of a .bmp file: file header, BITMAPINFOHEADER and bottom-up rows of 24 or 32
  // bits per pixel.
  std::vector<std::uint8_t> ToFileImage(int bits_per_pixel = 24) const;

 private:
  explicit Bitmap(HBITMAP owned) noexcept : bitmap_(owned) {}
  BITMAP Info() const;
  void CheckPoint(int x, int y) const;

  UniqueGdiObject<HBITMAP> bitmap_;
};

}  // namespace platform
