// Shared pieces of the host tests: an event sink that writes what it hears into a list.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <string>
#include <vector>

#include "com/object.h"

namespace hosts_test {

// Answers every event interface through IDispatch: each Invoke appends "<label> <dispid>"
// followed by the Name or Caption of each object argument, and runs the optional reaction.
class RecordingSink : public com::Object<RecordingSink, IDispatch> {
 public:
  using Reaction = std::function<void(DISPID, DISPPARAMS*)>;
  RecordingSink(std::vector<std::wstring>* heard, std::wstring label, Reaction reaction = {})
      : heard_(heard), label_(std::move(label)), reaction_(std::move(reaction)) {}

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override;

 private:
  std::vector<std::wstring>* heard_;
  std::wstring label_;
  Reaction reaction_;
};

// The Name (or, failing that, the Caption) of an object, "-" for Nothing, "<object>" for an
// object that has neither.
std::wstring NameOf(IDispatch* object);

}  // namespace hosts_test
