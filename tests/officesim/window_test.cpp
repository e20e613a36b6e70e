// The host program's main window as a person sees and uses it: EXCEL.EXE runs as a child with
// a script that adds a bar with an edit box and a button; this test finds their Win32
// controls in the window, types and clicks there through window messages, and reads the
// events an add-in's sink received from the transcript; the screenshot shows the bar. As
// Excel 2016, the window draws the ribbon of the test add-ins' ribbon add-in, whose callbacks
// the same clicks and keys reach.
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
#include "platform/registry.h"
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

// The nearest direct child of the class to the right of label on its row; null when none.
HWND FieldBeside(HWND parent, const std::wstring& window_class, HWND label) {
  const RECT place = PlaceIn(parent, label);
  HWND nearest = nullptr;
  LONG nearest_left = 0;
  for (HWND child : ChildrenOf(parent)) {
    if (GetParent(child) != parent || ClassOf(child) != window_class) continue;
    const RECT field = PlaceIn(parent, child);
    if (field.top != place.top || field.left < place.right) continue;
    if (nearest == nullptr || field.left < nearest_left) {
      nearest = child;
      nearest_left = field.left;
    }
  }
  return nearest;
}

bool Checked(HWND button) { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The ribbon add-in registered for Excel as a user registers it; removed again at the end, so
// the other tests' Excel loads nothing.
class RibbonAddInRegistered {
 public:
  RibbonAddInRegistered() {
    ok_ = host_process_test::RunSystemProgram(L"regsvr32.exe /s \"" + test::ProgramFolder() + L"vntTestAddIns.dll\"") == 0;
    platform::Registry key;
    ok_ = ok_ && key.OpenKey(kKey, true);
    if (!ok_) return;
    key.WriteString(L"FriendlyName", L"Ribbon add-in");
    key.WriteInteger(L"LoadBehavior", 3);
  }
  ~RibbonAddInRegistered() { platform::Registry().DeleteKey(kKey); }
  bool ok() const noexcept { return ok_; }

 private:
  static constexpr wchar_t kKey[] = L"\\Software\\Microsoft\\Office\\Excel\\AddIns\\vntTestAddIns.RibbonAddIn";
  bool ok_ = false;
};

std::string Told(const std::string& what) { return "  dialog \"Ribbon add-in\" \"" + what + "\" [OK] no icon -> OK"; }

// Excel 2016 draws the ribbon of the active workbook's window: tab selectors, the selected
// tab's controls as the callbacks label them. A click, an Enter and a choice there reach the
// add-in's callbacks exactly as the script's press, ribbon-type and ribbon-select do (the
// transcript echoes each as that line); an invalidation redraws; a callback the add-in lacks
// leaves its control drawn without a label.
TEST(MainWindowRibbonTest, TheDrawnRibbonReachesTheAddInsCallbacks) {
  const RibbonAddInRegistered registered;
  ASSERT_TRUE(registered.ok());
  const std::wstring shot = TempPath(L"vrs");
  host_process_test::HostProcess excel(L"EXCEL.EXE", L"--version 16 -",
                    "open-workbook Book2\n"
                    "ribbon-tab label:tests\n"
                    "screenshot " + platform::ToUtf8(shot) + "\n"
                    "wait 30000\n");
  ASSERT_TRUE(excel.ReadThrough(kWaiting)) << excel.text();
  EXPECT_NE(excel.text().find("  ui error: Ribbon add-in: The callback function \"NoSuchCallback\" was not found"),
            std::string::npos) << excel.text();
  const HWND window = MainWindowOf(excel.process_id());
  ASSERT_NE(window, nullptr);

  // The tabs, the script's choice selected.
  const HWND tests_tab = ChildWith(window, L"Button", L"Tests");
  const HWND home_tab = ChildWith(window, L"Button", L"Home");
  ASSERT_NE(tests_tab, nullptr);
  ASSERT_NE(home_tab, nullptr);
  EXPECT_TRUE(Checked(tests_tab));
  EXPECT_FALSE(Checked(home_tab));
  EXPECT_EQ(ChildWith(window, L"Button", L"Add-Ins"), nullptr) << "no command bar, so no Add-Ins tab";
  const RECT tab_place = PlaceIn(window, tests_tab);

  // The button's label is its getLabel's answer; a click is `press`.
  const HWND go = ChildWith(window, L"Button", L"Label of go");
  ASSERT_NE(go, nullptr) << "no button labelled by GetLabel";
  const RECT go_place = PlaceIn(window, go);
  EXPECT_GT(go_place.top, tab_place.bottom) << "the controls go below the tab selectors";
  SendMessageW(go, BM_CLICK, 0, 0);
  EXPECT_TRUE(excel.ReadThrough("> press id:go (in the window)")) << excel.text();
  EXPECT_TRUE(excel.ReadThrough(Told("go in Book2"))) << excel.text();

  // Enter in the edit box commits its text: `ribbon-type`, onChange.
  const HWND name_label = ChildWith(window, L"Static", L"Name");
  ASSERT_NE(name_label, nullptr);
  const HWND name = FieldBeside(window, L"Edit", name_label);
  ASSERT_NE(name, nullptr) << "no EDIT beside the edit box's label";
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"by hand"));
  SendMessageW(name, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(excel.ReadThrough("> ribbon-type id:name \"by hand\" (in the window)")) << excel.text();
  EXPECT_TRUE(excel.ReadThrough(Told("name in Book2 text by hand"))) << excel.text();
  // Redrawn once the action is echoed: the box shows the committed text.
  EXPECT_NE(ChildWith(window, L"Edit", L"by hand"), nullptr);

  // The toggle button shows pressed after its press.
  const HWND bold = ChildWith(window, L"Button", L"Bold");
  ASSERT_NE(bold, nullptr);
  EXPECT_FALSE(Checked(bold));
  SendMessageW(bold, BM_CLICK, 0, 0);
  EXPECT_TRUE(excel.ReadThrough(Told("bold in Book2 pressed"))) << excel.text();
  const HWND bold_now = ChildWith(window, L"Button", L"Bold");
  ASSERT_NE(bold_now, nullptr);
  EXPECT_TRUE(Checked(bold_now));

  // Choosing the second item of the drop-down: `ribbon-select`, onAction with its id and index.
  const HWND list_label = ChildWith(window, L"Static", L"List");
  ASSERT_NE(list_label, nullptr);
  const HWND list = FieldBeside(window, L"ComboBox", list_label);
  ASSERT_NE(list, nullptr);
  SendMessageW(list, CB_SETCURSEL, 1, 0);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  EXPECT_TRUE(excel.ReadThrough("> ribbon-select id:list 1 (in the window)")) << excel.text();
  EXPECT_TRUE(excel.ReadThrough(Told("list in Book2 item b 1"))) << excel.text();

  // The check box and the split button's button press as buttons do.
  const HWND check = ChildWith(window, L"Button", L"Check");
  ASSERT_NE(check, nullptr);
  SendMessageW(check, BM_CLICK, 0, 0);
  EXPECT_TRUE(excel.ReadThrough(Told("check in Book2 pressed"))) << excel.text();
  const HWND check_now = ChildWith(window, L"Button", L"Check");
  ASSERT_NE(check_now, nullptr);
  EXPECT_TRUE(Checked(check_now));
  const HWND split = ChildWith(window, L"Button", L"Split");
  ASSERT_NE(split, nullptr);
  SendMessageW(split, BM_CLICK, 0, 0);
  EXPECT_TRUE(excel.ReadThrough(Told("first in Book2"))) << excel.text();

  // A menu drops down its controls; choosing one is `press`. (Posted: the menu runs its own
  // loop. Another test's window may take the activation and close it: it is opened again.)
  bool chosen = false;
  for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
    const HWND more = ChildWith(window, L"Button", L"More \u00BB");
    ASSERT_NE(more, nullptr) << "no button for the menu";
    PostMessageW(more, BM_CLICK, 0, 0);
    const HWND menu = OpenMenuOf(excel.process_id());
    if (menu == nullptr) continue;
    PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    chosen = excel.ReadThroughWithin(Told("inner in Book2"), 5000);
  }
  EXPECT_TRUE(chosen) << excel.text();

  // The add-in invalidates its ribbon: the label is asked again and redrawn.
  EXPECT_NE(ChildWith(window, L"Static", L"Refreshed 0 times"), nullptr);
  const HWND refresh = ChildWith(window, L"Button", L"Refresh");
  ASSERT_NE(refresh, nullptr);
  SendMessageW(refresh, BM_CLICK, 0, 0);
  EXPECT_TRUE(excel.ReadThrough(Told("refresh in Book2 refreshed"))) << excel.text();
  EXPECT_NE(ChildWith(window, L"Static", L"Refreshed 1 times"), nullptr) << "not redrawn after Invalidate";

  // Another tab: its (empty) groups replace the add-in's controls. (Every redraw made new
  // windows: the selector is found again.)
  const HWND home_again = ChildWith(window, L"Button", L"Home");
  ASSERT_NE(home_again, nullptr);
  SendMessageW(home_again, BM_CLICK, 0, 0);
  EXPECT_TRUE(excel.ReadThrough("> ribbon-tab id:TabHome (in the window)")) << excel.text();
  EXPECT_EQ(ChildWith(window, L"Button", L"Label of go"), nullptr);
  const HWND home_now = ChildWith(window, L"Button", L"Home");
  ASSERT_NE(home_now, nullptr);
  EXPECT_TRUE(Checked(home_now));

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(excel.Finish(), 0) << excel.text();
  // The missing callback was reported when first drawn and again only after the invalidation,
  // not at every redraw.
  const std::string text = excel.text();
  const std::string missing = "ui error: Ribbon add-in: The callback function \"NoSuchCallback\" was not found";
  size_t reported = 0;
  for (size_t at = text.find(missing); at != std::string::npos; at = text.find(missing, at + 1)) ++reported;
  EXPECT_EQ(reported, 2u) << text;

  // The screenshot shows the ribbon: its band in the controls' colour over the workspace, the
  // button drawn in it.
  const platform::Bitmap image = platform::Bitmap::FromFileImage(ReadFileBytes(shot));
  DeleteFileW(shot.c_str());
  ASSERT_TRUE(image);
  ASSERT_GE(image.width(), go_place.right);
  ASSERT_GE(image.height(), go_place.bottom);
  const COLORREF background = image.Pixel(image.width() - 2, image.height() - 2);
  const COLORREF band = image.Pixel(image.width() - 2, go_place.top);
  EXPECT_NE(band, background);
  const int perimeter = 2 * ((go_place.right - go_place.left) + (go_place.bottom - go_place.top));
  EXPECT_GT(PixelsUnlike(image, go_place, band), perimeter) << "the button is not in the screenshot";
}

// With a ribbon the add-ins' command bars show on its Add-Ins tab only: drawn once a person
// selects that tab, below the ribbon, and working there as in Excel 2003. A tab that is not
// there cannot be selected.
TEST(MainWindowRibbonTest, CommandBarsShowOnTheAddInsTab) {
  host_process_test::HostProcess excel(L"EXCEL.EXE", L"--version 12 -",
                                       "ribbon-tab id:TabNowhere\n"
                                       "add-bar Test\n"
                                       "add-control Test Edit t1 \"Name\"\n"
                                       "watch t1\n"
                                       "wait 30000\n");
  ASSERT_TRUE(excel.ReadThrough(kWaiting)) << excel.text();
  EXPECT_NE(excel.text().find("error: line 1: no visible tab matches id:TabNowhere"), std::string::npos) << excel.text();
  const HWND window = MainWindowOf(excel.process_id());
  ASSERT_NE(window, nullptr);
  const HWND add_ins = ChildWith(window, L"Button", L"Add-Ins");
  ASSERT_NE(add_ins, nullptr) << "no Add-Ins tab for the add-in's bar";
  EXPECT_FALSE(Checked(add_ins));
  EXPECT_EQ(ChildWith(window, L"Static", L"Test"), nullptr) << "the bar shows on another tab";
  const RECT tab_place = PlaceIn(window, add_ins);

  SendMessageW(add_ins, BM_CLICK, 0, 0);
  EXPECT_TRUE(excel.ReadThrough("> ribbon-tab id:TabAddIns (in the window)")) << excel.text();
  const HWND row = ChildWith(window, L"Static", L"Test");
  ASSERT_NE(row, nullptr) << "the bar is not drawn on the Add-Ins tab";
  EXPECT_GT(PlaceIn(window, row).top, tab_place.bottom);
  const HWND edit = FieldBeside(window, L"Edit", row);
  ASSERT_NE(edit, nullptr);
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"by hand"));
  SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(excel.ReadThrough("  event Change t1 \"by hand\"")) << excel.text();
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(excel.Finish(), 1) << excel.text();  // the failed line fails the script
}

}  // namespace
