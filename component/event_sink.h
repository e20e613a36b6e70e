// The sink through which the host reports a control's Click or Change: it checks the firing
// control is the framework control's own (by Office tag), rebinds the control when the host
// has discarded its object, and fires the control's handler on the host's thread.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "com/object.h"

namespace vnt {

class TvntCOMAddInModule;
class TvntCommandBarControl;

class TvntEventSink : public com::Object<TvntEventSink, IDispatch> {
 public:
  // Answers IUnknown and the two control event interfaces only.
  static constexpr bool kAnswersIDispatch = false;

  // Connects to the events of control's host object (its Type chooses Click or Change). Raises
  // com::Error when Type cannot be read; a refused connection only means no events.
  TvntEventSink(TvntCOMAddInModule& module, TvntCommandBarControl& control);
  ~TvntEventSink() override;

  // Ends the connection made at construction, on the control's current host object. Never raises.
  void Disconnect() noexcept;
  // The control (or its module) is going away: the sink touches neither from now on, and an
  // event that still arrives fires nothing.
  void Forget() noexcept;

  bool connected() const noexcept { return cookie_ != 0; }
  TvntCommandBarControl* control() const noexcept { return control_; }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argument_error) override;

 protected:
  void* QueryExtra(REFIID iid) noexcept override;

 private:
  void Fire(IDispatch* ctrl);

  TvntCOMAddInModule* module_;
  TvntCommandBarControl* control_;
  DWORD cookie_ = 0;
  bool in_event_ = false;
};

}  // namespace vnt
