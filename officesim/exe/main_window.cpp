#include "officesim/exe/main_window.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "officesim/exe/host_programs.h"
#include "platform/bitmap.h"
#include "platform/top_windows.h"
#include "platform/win32_error.h"

namespace officesim {

namespace {

void RegisterClassOf(office::TvntOfficeHostApp kind, WNDPROC procedure) {
  const std::wstring name(ProgramOf(kind).window_class);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  window_class.lpszClassName = name.c_str();
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    platform::ThrowLastError(L"Cannot register the main window's class " + name);
  }
}

class OwnedFile {
 public:
  explicit OwnedFile(HANDLE file) noexcept : file_(file) {}
  ~OwnedFile() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;
  HANDLE get() const noexcept { return file_; }

 private:
  HANDLE file_;
};

void WriteWholeFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  bool wrote = false;
  {
    OwnedFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) platform::ThrowLastError(L"Cannot write " + path);
    DWORD written = 0;
    wrote = WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  }
  if (!wrote) {
    const DWORD error = GetLastError();
    DeleteFileW(path.c_str());  // no half image left behind
    SetLastError(error);
    platform::ThrowLastError(L"Cannot write " + path);
  }
}

}  // namespace

MainWindow::MainWindow(office::TvntOfficeHostApp kind, int show) {
  RegisterClassOf(kind, &MainWindow::Procedure);
  const HostProgram& program = ProgramOf(kind);
  const std::wstring class_name(program.window_class);
  const std::wstring caption(program.caption);
  window_.reset(CreateWindowExW(0, class_name.c_str(), caption.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 800, 600, nullptr, nullptr, GetModuleHandleW(nullptr), this));
  if (!window_) platform::ThrowLastError(L"Cannot make the main window");
  bars_ = std::make_unique<BarView>(window_.get());
  ribbon_ = std::make_unique<RibbonView>(window_.get());
  ShowWindow(window_.get(), show);
  UpdateWindow(window_.get());
}

LRESULT CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_CLOSE && self != nullptr) {
    // The host quits between script commands, never inside an add-in's call.
    self->close_requested_ = true;
    return 0;
  }
  if (self != nullptr && self->bars_ != nullptr && self->ribbon_ != nullptr) {
    if (message == WM_COMMAND && lparam != 0 &&
        (self->bars_->OnCommand(wparam, lparam) || self->ribbon_->OnCommand(wparam, lparam))) {
      return 0;
    }
    if (message == kViewRefreshMessage) {
      self->RefreshBars();
      self->Refreshed();
      return 0;
    }
    if (message == WM_ERASEBKGND) {
      self->EraseBackground(reinterpret_cast<HDC>(wparam));
      return 1;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void MainWindow::RefreshBars() noexcept {
  ribbon_->Refresh();
  // The bars go below the ribbon, and with a ribbon only on its Add-Ins tab.
  bars_->Place(ribbon_->height() + 4, ribbon_->shows_bars());
  bars_->Refresh();
}

void MainWindow::Refreshed() noexcept {
  std::vector<UserAction> actions = ribbon_->TakeActions();
  if (actions.empty() || !observer_) return;
  try {
    observer_(actions);
  } catch (...) {
    // The transcript could not take it; the window goes on.
  }
}

// The ribbon's band in the face colour of its controls, the rest in the workspace colour.
void MainWindow::EraseBackground(HDC dc) const noexcept {
  RECT client{};
  GetClientRect(window_.get(), &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_APPWORKSPACE));
  RECT band = client;
  band.bottom = std::min<LONG>(band.bottom, ribbon_->height());
  if (band.bottom > 0) FillRect(dc, &band, GetSysColorBrush(COLOR_BTNFACE));
}

void MainWindow::Screenshot(const std::wstring& path) const {
  RECT client{};
  if (!GetClientRect(window_.get(), &client)) platform::ThrowLastError(L"Cannot measure the main window");
  platform::Bitmap image =
      platform::Bitmap::CreateCompatible(std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1));
  {
    // What the window's client area shows, child controls included, as drawn on the screen.
    const platform::WindowDc screen(window_.get());
    platform::MemoryDc dc;
    platform::SelectedObject selected(dc.get(), image.get());
    if (!BitBlt(dc.get(), 0, 0, image.width(), image.height(), screen.get(), 0, 0, SRCCOPY)) {
      platform::ThrowLastError(L"Cannot copy the main window");
    }
  }
  const std::vector<std::uint8_t> bytes = image.ToFileImage();
  WriteWholeFile(path, bytes);
}

void MainWindow::PumpMessages() noexcept {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void MainWindow::Wait(DWORD milliseconds) noexcept {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  for (ULONGLONG now = GetTickCount64(); now < end && !close_requested_; now = GetTickCount64()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    PumpMessages();
  }
}

std::wstring ClassNameOf(HWND window) {
  wchar_t name[platform::kClassNameBuffer];
  const int length = GetClassNameW(window, name, platform::kClassNameBuffer);
  return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

std::wstring CaptionOf(HWND window) {
  std::wstring caption(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  const int length = GetWindowTextW(window, caption.data(), static_cast<int>(caption.size()));
  caption.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return caption;
}

}  // namespace officesim
