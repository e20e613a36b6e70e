// Stays running in the Wine prefix during a test run, so that Wine's desktop process and
// services (started for the first program that touches user32) live on and each test starts
// quickly. Given a file name, it creates that file once its window exists: the test run waits
// for it, so that no test is the program that starts those processes (they would inherit the
// test's output pipe and keep the test runner waiting). It ends when the wineserver is stopped.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR command_line, int) {
  HWND window = CreateWindowExW(0, L"STATIC", L"vnt test keeper", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                nullptr);
  if (command_line != nullptr && *command_line != L'\0') {
    HANDLE ready = CreateFileW(command_line, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  if (window != nullptr) DestroyWindow(window);
  return 0;
}
