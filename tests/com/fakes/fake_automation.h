// A host object for late-bound call tests: knows a few member names, counts its
// GetIDsOfNames calls, records each Invoke and can be told how to fail. Tests only.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "com/error.h"
#include "com/object.h"
#include "com/variant.h"

namespace fakes {

// What one Invoke received; args in DISPPARAMS order (last argument first).
struct InvokeRecord {
  DISPID id = DISPID_UNKNOWN;
  WORD flags = 0;
  std::vector<com::Variant> args;
  std::vector<DISPID> named;
  bool wanted_result = false;
};

// How Invoke fails: hr is what it answers; for DISP_E_EXCEPTION the EXCEPINFO carries
// scode, description and help context, filled in at once or through pfnDeferredFillIn.
struct InvokeFailure {
  HRESULT hr = S_OK;
  SCODE scode = 0;
  std::wstring description;
  DWORD help_context = 0;
  bool deferred = false;
};

class FakeAutomation : public com::Object<FakeAutomation, IDispatch> {
 public:
  using Names = std::vector<std::pair<std::wstring, DISPID>>;

  // An object answering iid (besides IDispatch) that knows names; *destroyed is set when
  // the last reference goes.
  FakeAutomation(const IID& iid, Names names, bool* destroyed = nullptr)
      : iid_(iid), names_(std::move(names)), destroyed_(destroyed) {}
  ~FakeAutomation() override {
    if (destroyed_ != nullptr) *destroyed_ = true;
  }

  int lookups() const { return lookups_; }
  const std::vector<InvokeRecord>& invokes() const { return invokes_; }
  void clear_invokes() { invokes_.clear(); }
  void set_result(com::Variant result) { result_ = std::move(result); }
  void set_failure(InvokeFailure failure) { failure_ = std::move(failure); }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    ++lookups_;
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (names == nullptr || ids == nullptr) return E_POINTER;
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = IdOf(names[i]);
      if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
    }
    return result;
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT*) override {
    return com::Boundary([&]() -> HRESULT {
      if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
      if (params == nullptr) return E_POINTER;
      Record(id, flags, *params, result != nullptr);
      if (FAILED(failure_.hr)) return Fail(exception);
      if (!Knows(id)) return DISP_E_MEMBERNOTFOUND;
      if (result != nullptr) *result = com::Variant(result_).release();
      return S_OK;
    });
  }

 protected:
  void* QueryExtra(REFIID iid) noexcept override {
    return IsEqualIID(iid, iid_) ? static_cast<IDispatch*>(this) : nullptr;
  }

 private:
  DISPID IdOf(const wchar_t* name) const {
    for (const auto& [known, id] : names_) {
      if (CompareStringOrdinal(known.c_str(), -1, name, -1, TRUE) == CSTR_EQUAL) return id;
    }
    return DISPID_UNKNOWN;
  }

  bool Knows(DISPID id) const {
    for (const auto& entry : names_) {
      if (entry.second == id) return true;
    }
    return false;
  }

  void Record(DISPID id, WORD flags, const DISPPARAMS& params, bool wanted_result) {
    InvokeRecord record;
    record.id = id;
    record.flags = flags;
    for (UINT i = 0; i < params.cArgs; ++i) record.args.emplace_back(params.rgvarg[i]);
    for (UINT i = 0; i < params.cNamedArgs; ++i) record.named.push_back(params.rgdispidNamedArgs[i]);
    record.wanted_result = wanted_result;
    invokes_.push_back(std::move(record));
  }

  HRESULT Fail(EXCEPINFO* exception) {
    if (failure_.hr != DISP_E_EXCEPTION || exception == nullptr) return failure_.hr;
    *exception = EXCEPINFO{};
    if (failure_.deferred) {
      pending_ = failure_;
      exception->pfnDeferredFillIn = &FillInPending;
    } else {
      FillIn(*exception, failure_);
    }
    return DISP_E_EXCEPTION;
  }

  static void FillIn(EXCEPINFO& exception, const InvokeFailure& failure) {
    exception.scode = failure.scode;
    exception.dwHelpContext = failure.help_context;
    exception.bstrSource = SysAllocString(L"FakeAutomation");
    if (!failure.description.empty()) exception.bstrDescription = SysAllocString(failure.description.c_str());
  }

  static HRESULT STDAPICALLTYPE FillInPending(EXCEPINFO* exception) {
    if (exception == nullptr) return E_POINTER;
    FillIn(*exception, pending_);
    return S_OK;
  }

  inline static InvokeFailure pending_;  // what the deferred fill-in writes (tests run on one thread)

  IID iid_;
  Names names_;
  bool* destroyed_;
  int lookups_ = 0;
  std::vector<InvokeRecord> invokes_;
  com::Variant result_;
  InvokeFailure failure_;
};

// A value as "TYPE:text" ("I4:7", "BSTR:two", "MISSING", "DISPATCH"), for comparing the
// arguments a call passed.
inline std::wstring Describe(const com::Variant& value) {
  switch (value.type()) {
    case VT_EMPTY:
      return L"EMPTY";
    case VT_I4:
      return L"I4:" + value.ToString();
    case VT_R8: {
      wchar_t text[32];
      std::swprintf(text, 32, L"R8:%g", value.ToDouble());  // not the locale's decimal separator
      return text;
    }
    case VT_BSTR:
      return L"BSTR:" + value.ToString();
    case VT_BOOL:
      return value.ToBool() ? L"BOOL:true" : L"BOOL:false";
    case VT_DISPATCH:
      return L"DISPATCH";
    case VT_UNKNOWN:
      return L"UNKNOWN";
    case VT_ERROR:
      return value.is_missing() ? L"MISSING" : L"ERROR";
    default:
      return L"VT " + std::to_wstring(value.type());
  }
}

inline std::vector<std::wstring> Describe(const std::vector<com::Variant>& values) {
  std::vector<std::wstring> texts;
  for (const com::Variant& value : values) texts.push_back(Describe(value));
  return texts;
}

// An object's reference count, read by adding and dropping one.
inline ULONG RefCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

}  // namespace fakes
