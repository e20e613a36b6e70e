// The sample server's one class: adds numbers, keeps a name, and fails on request.
#include "com/bstr.h"
#include "com/error.h"
#include "com/server/automation_object.h"
#include "com/server/class_factory.h"
#include "vntSample.h"

namespace {

class SampleObject : public com::AutomationObject<SampleObject, ISampleObject> {
 public:
  HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) override {
    return com::Boundary([&] {
      if (sum == nullptr) throw com::Error(L"No result slot.", E_POINTER);
      *sum = a + b;
    }, IID_ISampleObject);
  }

  HRESULT STDMETHODCALLTYPE Fail(BSTR message, LONG code) override {
    return com::Boundary([&] {
      throw com::Error(std::wstring(message ? message : L"", SysStringLen(message)), code);
    }, IID_ISampleObject);
  }

  HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override {
    return com::Boundary([&] {
      if (name == nullptr) throw com::Error(L"No result slot.", E_POINTER);
      *name = com::Bstr(name_).release();
    }, IID_ISampleObject);
  }

  HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override {
    return com::Boundary([&] { name_.assign(name ? name : L"", SysStringLen(name)); }, IID_ISampleObject);
  }

  HRESULT STDMETHODCALLTYPE get_Registering(VARIANT_BOOL* registering) override {
    if (registering == nullptr) return E_POINTER;
    *registering = com::ServerModule::Get().registering() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

 private:
  std::wstring name_;
};

// Lets a test see what registration saw, and make it fail: when the key
// HKCU\Software\vnt-tests\sample exists, registration records there whether the library knew
// it was registering ("Registering") and in which scope ("Scope"), and raises an error when its
// value "Fail" is 1.
class SampleFactory : public com::ClassFactory {
 public:
  using ClassFactory::ClassFactory;

  void UpdateRegistry(bool do_register) override {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\vnt-tests\\sample", 0, KEY_READ | KEY_SET_VALUE, &key) ==
        ERROR_SUCCESS) {
      const DWORD registering = server().registering() ? 1 : 0;
      const DWORD scope = server().scope() == com::RegistrationScope::User ? 1 : 0;
      RegSetValueExW(key, L"Registering", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&registering), sizeof registering);
      RegSetValueExW(key, L"Scope", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&scope), sizeof scope);
      DWORD fail = 0;
      DWORD size = sizeof fail;
      RegGetValueW(key, nullptr, L"Fail", RRF_RT_REG_DWORD, nullptr, &fail, &size);
      RegCloseKey(key);
      if (fail == 1) throw com::Error(L"Registration failed on request.", E_ACCESSDENIED);
    }
    ClassFactory::UpdateRegistry(do_register);
  }
};

const auto& factory =
    com::AddFactory<SampleFactory>(com::ServerModule::Get(), com::CreatorOf<SampleObject>(), CLSID_SampleObject);

}  // namespace
