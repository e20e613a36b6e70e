// The host program's main window as a person sees and uses it: EXCEL.EXE runs as a child with
// a script that adds a bar with an edit box and a button; this test finds their Win32
// controls in the window, types and clicks there through window messages, and reads the
// events an add-in's sink received from the transcript; the screenshot shows the bar.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/officesim/host_process.h"
#include "tests/support/test_support.h"
#include "platform/bitmap.h"
#include "platform/text.h"

namespace {


// EXCEL.EXE reading its script from standard input.
class Excel : public host_process_test::HostProcess {
 public:
  explicit Excel(const std::string& script) : HostProcess(L"EXCEL.EXE", L"-", script) {}
};


std::wstring TempPath(const wchar_t* prefix) {
  wchar_t folder[MAX_PATH];
  wchar_t name[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  GetTempFileNameW(folder, prefix, 0, name);
  return name;
}


std::wstring ClassOf(HWND window) {
  wchar_t name[256];
  const int length = GetClassNameW(window, name, 256);
  return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

std::wstring TextOf(HWND window) {
  wchar_t text[512];
  const LRESULT length = SendMessageW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
  return std::wstring(text, static_cast<size_t>(length));
}

struct Search {
  DWORD process_id;
  HWND found;
};

// Enumeration callbacks are WINAPI functions: a lambda does not convert on 32-bit Windows.
BOOL CALLBACK FindMainWindow(HWND window, LPARAM lparam) {
  auto* wanted = reinterpret_cast<Search*>(lparam);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != wanted->process_id || ClassOf(window) != L"XLMAIN") return TRUE;
  wanted->found = window;
  return FALSE;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM lparam) {
  reinterpret_cast<std::vector<HWND>*>(lparam)->push_back(window);
  return TRUE;
}

HWND MainWindowOf(DWORD process_id) {
  Search search{process_id, nullptr};
  EnumWindows(&FindMainWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(parent, &CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

// A child's rectangle in its parent's client coordinates.
RECT PlaceIn(HWND parent, HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The first direct child of the class whose text is text; null when none.
HWND ChildWith(HWND parent, const std::wstring& window_class, const std::wstring& text) {
  for (HWND child : ChildrenOf(parent)) {
    if (GetParent(child) == parent && ClassOf(child) == window_class && TextOf(child) == text) return child;
  }
  return nullptr;
}

// The first direct child of the class whose top edge is at top; null when none.
HWND ChildAt(HWND parent, const std::wstring& window_class, LONG top) {
  for (HWND child : ChildrenOf(parent)) {
    if (GetParent(child) == parent && ClassOf(child) == window_class && PlaceIn(parent, child).top == top) return child;
  }
  return nullptr;
}

std::vector<std::uint8_t> ReadFileBytes(const std::wstring& path) {
  std::vector<std::uint8_t> bytes;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  bytes.resize(GetFileSize(file, nullptr));
  DWORD read = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  bytes.resize(read);
  return bytes;
}

// How many pixels inside rect differ from background.
int PixelsUnlike(const platform::Bitmap& image, RECT rect, COLORREF background) {
  int unlike = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      if (image.Pixel(x, y) != background) ++unlike;
    }
  }
  return unlike;
}

const char kScript[] =
    "add-bar Test\n"
    "add-control Test Edit t1 \"Name\"\n"
    "add-control Test Button b1 \"Go\"\n"
    "add-control Test DropDown d1 \"Pick\" \"alpha\" \"beta\"\n"
    "watch t1\n"
    "watch b1\n"
    "watch d1\n"
    "type tag:t1 \"by script\"\n";

// The script has set everything up and waits while the test acts as the person.
const char kWaiting[] = "> wait 30000";

TEST(MainWindowBarsTest, TypingAndClickingInTheWindowFireTheAddInsEvents) {
  const std::wstring shot = TempPath(L"vsh");
  Excel excel(std::string(kScript) + "screenshot " + platform::ToUtf8(shot) + "\nwait 30000\n");
  ASSERT_TRUE(excel.ReadThrough(kWaiting)) << excel.text();
  // The script's type went through the window's field: its Change came and the EDIT shows it.
  EXPECT_NE(excel.text().find("  event Change t1 \"by script\"\n"), std::string::npos) << excel.text();

  const HWND window = MainWindowOf(excel.process_id());
  ASSERT_NE(window, nullptr);
  const HWND label = ChildWith(window, L"Static", L"Test");
  const HWND edit = ChildWith(window, L"Edit", L"by script");
  const HWND button = ChildWith(window, L"Button", L"Go");
  ASSERT_NE(label, nullptr) << "no label for the bar";
  ASSERT_NE(edit, nullptr) << "no EDIT control showing the script's text";
  ASSERT_NE(button, nullptr) << "no button captioned Go";
  // The bar's row: its name, then its controls in order, on one line.
  const RECT label_place = PlaceIn(window, label);
  const RECT edit_place = PlaceIn(window, edit);
  const RECT button_place = PlaceIn(window, button);
  EXPECT_EQ(edit_place.top, label_place.top);
  EXPECT_EQ(button_place.top, label_place.top);
  EXPECT_LT(label_place.right, edit_place.left);
  EXPECT_LT(edit_place.right, button_place.left);

  // A person types and presses Enter.
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"by hand"));
  SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(excel.ReadThrough("  event Change t1 \"by hand\"")) << excel.text();
  // and clicks.
  SendMessageW(button, BM_CLICK, 0, 0);
  EXPECT_TRUE(excel.ReadThrough("  event Click b1")) << excel.text();
  // and chooses the second item of the list: the list tells its parent, as on a mouse click.
  const HWND list = ChildAt(window, L"ComboBox", label_place.top);
  ASSERT_NE(list, nullptr) << "no list on the bar's row";
  SendMessageW(list, CB_SETCURSEL, 1, 0);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  EXPECT_TRUE(excel.ReadThrough("  event Change d1 \"beta\"")) << excel.text();

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(excel.Finish(), 0) << excel.text();

  const platform::Bitmap image = platform::Bitmap::FromFileImage(ReadFileBytes(shot));
  DeleteFileW(shot.c_str());
  ASSERT_TRUE(image);
  ASSERT_GE(image.width(), button_place.right);
  ASSERT_GE(image.height(), button_place.bottom);
  // Below the last bar's row the window shows only its background.
  const COLORREF background = image.Pixel(image.width() - 2, image.height() - 2);
  const RECT empty{button_place.right + 40, image.height() - 40, image.width() - 1, image.height() - 1};
  EXPECT_EQ(PixelsUnlike(image, empty, background), 0);
  for (const RECT& place : {label_place, edit_place, button_place}) {
    const int area = (place.right - place.left) * (place.bottom - place.top);
    EXPECT_GT(PixelsUnlike(image, place, background), area / 2) << "a control of the bar is not in the screenshot";
  }
}

BOOL CALLBACK FindMenuWindow(HWND window, LPARAM lparam) {
  auto* wanted = reinterpret_cast<Search*>(lparam);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != wanted->process_id || ClassOf(window) != L"#32768" || !IsWindowVisible(window)) return TRUE;
  wanted->found = window;
  return FALSE;
}

// The open menu of the process, waited for up to about five seconds.
HWND OpenMenuOf(DWORD process_id) {
  Search search{process_id, nullptr};
  for (int i = 0; i < 100 && search.found == nullptr; ++i) {
    EnumWindows(&FindMenuWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) Sleep(50);
  }
  return search.found;
}

// A popup shows as a button; pressing it fires the popup's Click and opens a menu of its
// controls, where choosing a button clicks that button.
TEST(MainWindowBarsTest, APopupOpensAMenuOfItsControls) {
  Excel excel(
      "add-bar Test\n"
      "add-control Test Popup p1 \"More\"\n"
      "add-control Test/1 Button inner \"Inner\"\n"
      "watch p1\n"
      "watch inner\n"
      "wait 30000\n");
  ASSERT_TRUE(excel.ReadThrough("> wait 30000")) << excel.text();
  const HWND window = MainWindowOf(excel.process_id());
  ASSERT_NE(window, nullptr);
  const HWND popup = ChildWith(window, L"Button", L"More \u00BB");
  ASSERT_NE(popup, nullptr) << "no button for the popup";
  // Posted: the menu runs its own loop until something is chosen. A window another test
  // shows on the same display can take the activation and close the menu before it is seen
  // or before the keys reach it; the menu is then opened again.
  bool chosen = false;
  for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
    PostMessageW(popup, BM_CLICK, 0, 0);
    ASSERT_TRUE(excel.ReadThrough("  event Click p1")) << excel.text();
    const HWND menu = OpenMenuOf(excel.process_id());
    if (menu == nullptr) continue;  // closed again before it could be seen
    PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    chosen = excel.ReadThroughWithin("  event Click inner", 5000);
  }
  EXPECT_TRUE(chosen) << excel.text();
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(excel.Finish(), 0) << excel.text();
}

// Bad commands say what is wrong and the script goes on; a control added after the bar was
// shown appears in the window with the text typed into it.
TEST(MainWindowBarsTest, CommandErrorsAreReportedAndTheScriptGoesOn) {
  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {"add-control Test Slider s1 \"S\"", "a control is a Button, Edit, DropDown, ComboBox or Popup, not \"Slider\""},
      {"add-control Test Button b2 \"B\" \"item\"", "only a DropDown or a ComboBox has items"},
      {"watch nothing", "no control has the tag \"nothing\""},
      {"type tag:nothing \"x\"", "no enabled, visible edit box or combo box matches tag:nothing"},
      {"screenshot Q:\\no\\such\\folder\\shot.bmp", "Cannot write Q:\\no\\such\\folder\\shot.bmp"},
  };
  std::string script = "add-bar Test\n";
  for (const Case& each : cases) script += std::string(each.line) + "\n";
  script += "add-control Test Edit late \"Late\"\ntype tag:late \"shown\"\nwait 30000\n";
  Excel excel(script);
  ASSERT_TRUE(excel.ReadThrough("> wait 30000")) << excel.text();
  int line = 2;
  for (const Case& each : cases) {
    const std::string error = std::string("error: line ").append(std::to_string(line++)).append(": ") + each.error;
    EXPECT_NE(excel.text().find(error), std::string::npos) << "missing: " << error << "\n" << excel.text();
  }
  const HWND window = MainWindowOf(excel.process_id());
  ASSERT_NE(window, nullptr);
  EXPECT_NE(ChildWith(window, L"Edit", L"shown"), nullptr) << "the control added last is not shown with its text";
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(excel.Finish(), 1) << excel.text();  // the failed lines fail the script
}

}  // namespace
