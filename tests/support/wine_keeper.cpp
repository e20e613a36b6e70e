// Stays running in the Wine prefix during a test run, so that Wine's desktop process (started
// by the first program that touches user32) lives on and each test starts quickly.
// It ends when the wineserver is stopped.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  HWND window = CreateWindowExW(0, L"STATIC", L"vnt test keeper", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  if (window != nullptr) DestroyWindow(window);
  return 0;
}
