// The test add-ins: each connects through IDTExtensibility2 and behaves in one way a real
// add-in may, so that the host's tests can watch what the host makes of it.
#include <windows.h>

#include "com/bstr.h"
#include "com/dispatch.h"
#include "com/error.h"
#include "com/server/automation_object.h"
#include "com/server/class_factory.h"
#include "extensibility.h"
#include "office/office_iids.h"
#include "vntTestAddIns.h"

namespace {

// What the leaky add-in keeps after its disconnection, as a careless add-in's global would.
com::ComPtr<IDispatch> g_kept;

// The five IDTExtensibility2 calls, each ending in the boundary; Derived adds its behaviour.
template <class Derived>
class TestAddIn : public com::AutomationObject<Derived, IAddInProbe, IDTExtensibility2> {
 public:
  HRESULT STDMETHODCALLTYPE OnConnection(IDispatch* application, ext_ConnectMode mode, IDispatch* add_in,
                                         SAFEARRAY**) override {
    return com::Boundary([&] { static_cast<Derived*>(this)->Connected(application, mode, add_in); },
                         __uuidof(IDTExtensibility2));
  }
  HRESULT STDMETHODCALLTYPE OnDisconnection(ext_DisconnectMode, SAFEARRAY**) override {
    return com::Boundary([&] { static_cast<Derived*>(this)->Disconnected(); }, __uuidof(IDTExtensibility2));
  }
  HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY**) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY**) override {
    return com::Boundary([&] { static_cast<Derived*>(this)->StartupComplete(); }, __uuidof(IDTExtensibility2));
  }
  HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY**) override { return S_OK; }

  HRESULT STDMETHODCALLTYPE get_LastAnswer(LONG* answer) override {
    if (answer == nullptr) return E_POINTER;
    *answer = last_answer_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HostName(BSTR* name) override {
    return com::Boundary([&] {
      if (name == nullptr) throw com::Error(L"No result slot.", E_POINTER);
      *name = com::Bstr(host_name_).release();
    }, IID_IAddInProbe);
  }

 protected:
  // The tidy behaviour the others start from: keep the application, read its Name, and
  // expose this object as the COMAddIn's Object.
  void Connected(IDispatch* application, ext_ConnectMode, IDispatch* add_in) {
    application_ = com::Dispatch(application);
    host_name_ = application_.Get(L"Name").ToString();
    if (add_in != nullptr) {
      add_in_ = com::Dispatch::FromUnknown(add_in, office::IID_COMAddIn);
      add_in_.Put(L"Object", static_cast<IDispatch*>(static_cast<IAddInProbe*>(this)));
    }
  }
  void Disconnected() {
    application_ = com::Dispatch();
    add_in_ = com::Dispatch();
  }
  void StartupComplete() {}

  com::Dispatch application_;
  com::Dispatch add_in_;
  std::wstring host_name_;
  LONG last_answer_ = 0;
};

class TidyAddIn : public TestAddIn<TidyAddIn> {};

class FailingAddIn : public TestAddIn<FailingAddIn> {
 public:
  void Connected(IDispatch*, ext_ConnectMode, IDispatch*) {
    throw com::Error(L"The failing add-in refuses to connect.", MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x201));
  }
};

class LeakyAddIn : public TestAddIn<LeakyAddIn> {
 public:
  void Connected(IDispatch* application, ext_ConnectMode mode, IDispatch* add_in) {
    TestAddIn::Connected(application, mode, add_in);
    g_kept = application;
  }
};

class DialogAddIn : public TestAddIn<DialogAddIn> {
 public:
  void StartupComplete() {
    last_answer_ = MessageBoxW(nullptr, L"The dialog add-in has started.", L"Dialog add-in",
                               MB_OKCANCEL | MB_ICONINFORMATION);
  }
};

const auto& tidy = com::AddFactory<com::ClassFactory>(com::ServerModule::Get(), com::CreatorOf<TidyAddIn>(),
                                                      CLSID_TidyAddIn);
const auto& failing = com::AddFactory<com::ClassFactory>(com::ServerModule::Get(), com::CreatorOf<FailingAddIn>(),
                                                         CLSID_FailingAddIn);
const auto& leaky = com::AddFactory<com::ClassFactory>(com::ServerModule::Get(), com::CreatorOf<LeakyAddIn>(),
                                                       CLSID_LeakyAddIn);
const auto& dialog = com::AddFactory<com::ClassFactory>(com::ServerModule::Get(), com::CreatorOf<DialogAddIn>(),
                                                        CLSID_DialogAddIn);

}  // namespace

// Lets the test give back what the leaky add-in kept, once the leak has been seen.
extern "C" void WINAPI vntTestReleaseKept() { g_kept.Reset(); }
