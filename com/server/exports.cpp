// The library exports of an in-process COM server (linked into each server DLL; the .def
// file gives their ordinals) and DllMain, which records the library's module handle.
#include <windows.h>
#include <objbase.h>

#include <cstdlib>

#include "com/server/module.h"

#if defined(__GLIBCXX__)
// GCC's C++ runtime: its default terminate handler prints the demangled type of the exception,
// which links the whole demangler and printf's narrow formatting (about 57 KB) into every server
// library. No exception is to leave an entry point (each ends in the boundary translator), so a
// terminate here is a fault that ends the process either way; it ends it without the text.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
#endif

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    com::ServerModule::Get().SetInstance(instance);
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    // When the process ends, other libraries may already be gone: let go without calling them.
    if (reserved != nullptr) {
      com::ServerModule::Get().AbandonAtExit();
    } else {
      com::ServerModule::Get().ReleaseFactories();
    }
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return com::ServerModule::Get().GetClassObject(clsid, iid, out);
}

STDAPI DllCanUnloadNow() { return com::ServerModule::Get().CanUnloadNow(); }

STDAPI DllRegisterServer() { return com::ServerModule::Get().RegisterServer(com::RegistrationScope::Machine); }

STDAPI DllUnregisterServer() { return com::ServerModule::Get().UnregisterServer(com::RegistrationScope::Machine); }

// regsvr32 /n /i:user: the same registration with the class entries under
// HKEY_CURRENT_USER\Software\Classes. Without a command line it is the machine registration.
STDAPI DllInstall(BOOL install, LPCWSTR command_line) {
  com::RegistrationScope scope = com::RegistrationScope::Machine;
  if (command_line != nullptr && *command_line != L'\0') {
    if (_wcsicmp(command_line, L"user") != 0) return E_INVALIDARG;
    scope = com::RegistrationScope::User;
  }
  auto& server = com::ServerModule::Get();
  return install ? server.RegisterServer(scope) : server.UnregisterServer(scope);
}

}  // extern "C"
