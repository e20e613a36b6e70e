// A button's face from a bitmap resource of the add-in library: the transparent colour
// replaced by the button-face colour, handed to the host through the clipboard.
#include "codedriven/addin.h"
#include "codedriven/process_list.h"
#include "com/server/module.h"
#include "platform/bitmap.h"
#include "platform/clipboard.h"
#include "platform/text.h"
#include "platform/win32_error.h"

namespace vrk {
namespace {

bool IsWindows9x() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  const bool known = GetVersionExW(&info) != FALSE;
  return known && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

platform::Bitmap LoadBitmapResource(const std::string& name) {
  const std::wstring resource = platform::FromAnsi(name);
  HANDLE image = LoadImageW(com::ServerModule::Get().instance(), resource.c_str(), IMAGE_BITMAP, 0, 0,
                            LR_CREATEDIBSECTION);
  if (image == nullptr) platform::ThrowLastError(L"Cannot load the bitmap resource " + resource);
  return platform::Bitmap::Attach(static_cast<HBITMAP>(image));
}

// Empties the clipboard when the face has been pasted, or when anything failed on the way.
class ClipboardEmptier {
 public:
  ClipboardEmptier() = default;
  ~ClipboardEmptier() {
    try {
      platform::OpenedClipboard().Empty();
    } catch (...) {
      // Another program holds the clipboard; what we put there is then its to replace.
    }
  }
  ClipboardEmptier(const ClipboardEmptier&) = delete;
  ClipboardEmptier& operator=(const ClipboardEmptier&) = delete;
};

}  // namespace

void TvrkAddIn::SetButtonFace(const office::CommandBarButton& button, const std::string& bitmap_name,
                              COLORREF transparent_color) {
  const ClipboardEmptier emptier;
  const platform::Bitmap picture = LoadBitmapResource(bitmap_name);
  const int width = picture.width();
  const int height = picture.height();
  const bool menu_colour =
      IsWindows9x() && GetHostMajorVersion(std::wstring(office::Host(HostKind).prog_id)) == 10;
  const COLORREF brush = GetSysColor(menu_colour ? COLOR_MENU : COLOR_BTNFACE);
  const COLORREF transparent = transparent_color == clDefault ? picture.Pixel(0, height - 1) : transparent_color;

  platform::Bitmap face = platform::Bitmap::CreateCompatible(width, height);
  face.CopyFrom(picture, RECT{0, 0, width, height}, POINT{0, 0});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (face.Pixel(x, y) == transparent) face.SetPixel(x, y, brush);
    }
  }
  platform::SetClipboardBitmap(face);
  button.PasteFace();
}

}  // namespace vrk
