#include "component/event_sink.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "com/connection_point.h"
#include "com/diagnostics.h"
#include "com/dispatch.h"
#include "com/error.h"
#include "component/control.h"
#include "component/module.h"
#include "office/office_iids.h"

namespace vnt {

namespace {

const IID& EventsOfType(long type) {
  return type == office::msoControlButton ? office::IID__CommandBarButtonEvents : office::IID__CommandBarComboBoxEvents;
}

const IID& EventsOfKind(std::int32_t kind) {
  return kind == ckButton ? office::IID__CommandBarButtonEvents : office::IID__CommandBarComboBoxEvents;
}

}  // namespace

TvntEventSink::TvntEventSink(TvntCOMAddInModule& module, TvntCommandBarControl& control)
    : module_(&module), control_(&control) {
  const long type = control.HostControl().Type();
  try {
    com::ComPtr<IConnectionPoint> point = com::FindConnectionPoint(control.HostControl().get(), EventsOfType(type));
    DWORD cookie = 0;
    if (SUCCEEDED(point->Advise(identity(), &cookie))) cookie_ = cookie;
  } catch (const std::exception&) {
    // No connection point: this control simply receives no events.
    com::diag::Swallowed(L"connecting a control's events");
  }
}

TvntEventSink::~TvntEventSink() = default;

void TvntEventSink::Disconnect() noexcept {
  if (cookie_ == 0 || control_ == nullptr || !control_->attached()) return;
  try {
    com::ComPtr<IConnectionPoint> point =
        com::FindConnectionPoint(control_->HostControl().get(), EventsOfKind(control_->ControlKind()));
    if (SUCCEEDED(point->Unadvise(cookie_))) cookie_ = 0;
  } catch (...) {
    // The host object may be gone; the connection then went with it.
  }
}

void TvntEventSink::Forget() noexcept {
  module_ = nullptr;
  control_ = nullptr;
}

void* TvntEventSink::QueryExtra(REFIID iid) noexcept {
  if (IsEqualIID(iid, office::IID__CommandBarComboBoxEvents) || IsEqualIID(iid, office::IID__CommandBarButtonEvents)) {
    return static_cast<IDispatch*>(this);
  }
  return nullptr;
}

HRESULT TvntEventSink::GetTypeInfoCount(UINT* count) {
  if (count != nullptr) *count = 0;
  return S_OK;
}

HRESULT TvntEventSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return E_FAIL;
}

HRESULT TvntEventSink::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (ids == nullptr || names == nullptr) return E_POINTER;
  if (count != 1) return E_INVALIDARG;
  if (control_ == nullptr || !control_->attached()) return DISP_E_UNKNOWNNAME;
  try {
    // The name as 8-bit text of at most 511 characters, as the comparison sees it.
    char name[512] = {};
    if (names[0] != nullptr) {
      WideCharToMultiByte(CP_ACP, 0, names[0], -1, name, static_cast<int>(sizeof name) - 1, nullptr, nullptr);
    }
    const long type = control_->HostControl().Type();
    const char* accepted = nullptr;
    if (type == office::msoControlButton) accepted = "Click";
    if (type == office::msoControlEdit || type == office::msoControlDropdown || type == office::msoControlComboBox) {
      accepted = "Change";
    }
    if (accepted == nullptr || std::string(name) != accepted) return DISP_E_UNKNOWNNAME;
    ids[0] = 1;
    return S_OK;
  } catch (...) {
    return com::TranslateCurrentException();
  }
}

HRESULT TvntEventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
  if (id != 1) return DISP_E_MEMBERNOTFOUND;
  if (params == nullptr) return E_POINTER;
  // A sink the framework let go of (its control or module is gone) fires nothing.
  if (control_ == nullptr || module_ == nullptr) return S_OK;
  // Rebinding drops this sink from its control; it must outlive this call.
  com::ComPtr<TvntEventSink> self(this);
  com::Variant ctrl_argument;
  std::wstring tag;
  try {
    if (params->cArgs == 0 || params->rgvarg == nullptr) return DISP_E_BADPARAMCOUNT;
    // The first declared argument comes last.
    com::ThrowIfFailed(VariantCopyInd(ctrl_argument.put(), &params->rgvarg[params->cArgs - 1]));
    const office::CommandBarControl ctrl = office::CommandBarControl::From(ctrl_argument);
    tag = ctrl.Tag();
  } catch (...) {
    return com::TranslateCurrentException();
  }
  // The component's own tag: reading it from a host object the host has discarded would fail.
  if (tag != control_->StoredOfficeTag()) return S_OK;
  com::diag::InPhase(L"event " + tag, [&] { Fire(com::Dispatch::FromVariant(ctrl_argument, IID_IDispatch).get()); });
  return S_OK;
}

void TvntEventSink::Fire(IDispatch* ctrl) {
  TvntCOMAddInModule& module = *module_;
  TvntCommandBarControl& control = *control_;
  try {
    // The host may have rebuilt its bars: a dead object fails the probe and the control is
    // bound to the object that fired.
    bool alive = true;
    try {
      const office::CommandBarControl& host = control.HostControl();
      host.SetHelpFile(host.HelpFile());
    } catch (const std::exception&) {
      com::diag::Swallowed(L"probing a control for a rebuild");
      alive = false;
    }
    if (!alive) control.AttachHostControl(office::CommandBarControl::Query(ctrl), true);
    if (!in_event_) {
      in_event_ = true;
      control.DoControlEvent();
    }
  } catch (const std::exception& error) {
    in_event_ = false;
    try {
      module.DoError(error);
    } catch (...) {
      // An OnError handler's own failure has nowhere left to go: the host gets S_OK.
      com::diag::Swallowed(L"the OnError handler");
    }
    return;
  } catch (...) {
    // A handler may raise what is no std::exception: it is reported all the same, and
    // never reaches the host.
    in_event_ = false;
    try {
      module.DoError(std::runtime_error("Unknown exception."));
    } catch (...) {
    }
    return;
  }
  in_event_ = false;
}

}  // namespace vnt
