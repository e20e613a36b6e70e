// A bare hand-written COM add-in, the floor the frameworks are measured against. It does the
// plug-ins' job: a floating bar "TEST VNT 0" with two edit boxes found again by their tags (made
// at the first start), a sink on each, and a message box for every committed text. Nothing but the
// Windows API: late binding with each DISPID looked up once, no registry work at start, the bar
// deleted when the user unloads the add-in.
#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <atomic>
#include <initializer_list>
#include <new>
#include <string>

#include "extensibility.h"

namespace {

// {5C0D2B6E-7A41-4C1B-9E62-3B8F0A5D9C17}
constexpr CLSID kClsid = {0x5c0d2b6e, 0x7a41, 0x4c1b, {0x9e, 0x62, 0x3b, 0x8f, 0x0a, 0x5d, 0x9c, 0x17}};
constexpr wchar_t kClsidText[] = L"{5C0D2B6E-7A41-4C1B-9E62-3B8F0A5D9C17}";
constexpr wchar_t kProgId[] = L"vntBenchBare.BareAddIn";
constexpr wchar_t kAddInKey[] = L"Software\\Microsoft\\Office\\Excel\\AddIns\\vntBenchBare.BareAddIn";
constexpr wchar_t kName[] = L"VNT_Bare";
constexpr wchar_t kBarName[] = L"TEST VNT 0";

// The command bar combo box events of Office: Change has DISPID 1.
constexpr IID kComboBoxEvents = {0x000c0354, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr long kControlEdit = 2;
constexpr long kBarFloating = 4;

HINSTANCE instance = nullptr;
std::atomic<long> objects{0};
std::atomic<long> locks{0};

// A member of one kind of host object, its DISPID looked up at first use.
struct Member {
  const wchar_t* name;
  DISPID id = DISPID_UNKNOWN;
};
Member app_command_bars{L"CommandBars"};
Member bars_item{L"Item"};
Member bars_add{L"Add"};
Member bar_find_control{L"FindControl"};
Member bar_controls{L"Controls"};
Member bar_visible{L"Visible"};
Member bar_delete{L"Delete"};
Member controls_add{L"Add"};
Member control_caption{L"Caption"};
Member control_tag{L"Tag"};
Member combo_text{L"Text"};

VARIANT Missing() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

VARIANT Long(long value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

VARIANT Bool(bool value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

// args in the order of the member's parameters (at most six); the caller frees what they hold.
HRESULT Call(IDispatch* object, Member& member, WORD flags, VARIANT* result, std::initializer_list<VARIANT> args = {}) {
  if (result != nullptr) VariantInit(result);
  if (object == nullptr || args.size() > 6) return E_INVALIDARG;
  if (member.id == DISPID_UNKNOWN) {
    LPOLESTR name = const_cast<LPOLESTR>(member.name);
    const HRESULT hr = object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &member.id);
    if (FAILED(hr)) return hr;
  }
  VARIANT reversed[6];
  const UINT count = static_cast<UINT>(args.size());
  UINT i = count;
  for (const VARIANT& arg : args) reversed[--i] = arg;
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed, nullptr, count, 0};
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  return object->Invoke(member.id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

// The object a call answered, or null.
IDispatch* ObjectOf(HRESULT hr, VARIANT& result) {
  if (SUCCEEDED(hr) && result.vt == VT_DISPATCH) return result.pdispVal;
  VariantClear(&result);
  return nullptr;
}

VARIANT Text(const wchar_t* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}

HRESULT PutText(IDispatch* object, Member& member, const wchar_t* text) {
  VARIANT value = Text(text);
  const HRESULT hr = Call(object, member, DISPATCH_PROPERTYPUT, nullptr, {value});
  VariantClear(&value);
  return hr;
}

// Shows each committed text of its edit box.
class EditSink final : public IDispatch {
 public:
  EditSink(HWND owner, const wchar_t* prefix) : owner_(owner), prefix_(prefix) { ++objects; }
  ~EditSink() { --objects; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, kComboBoxEvents)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

  // Change(Ctrl): the box's text, shown.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    if (id != 1 || params == nullptr || params->cArgs < 1 || params->rgvarg == nullptr) return S_OK;
    const VARIANT& arg = params->rgvarg[params->cArgs - 1];
    IDispatch* control = nullptr;
    if (arg.vt == VT_DISPATCH) control = arg.pdispVal;
    if (arg.vt == (VT_DISPATCH | VT_BYREF) && arg.ppdispVal != nullptr) control = *arg.ppdispVal;
    VARIANT text;
    if (SUCCEEDED(Call(control, combo_text, DISPATCH_PROPERTYGET, &text)) && text.vt == VT_BSTR) {
      const std::wstring message = prefix_ + std::wstring(text.bstrVal, SysStringLen(text.bstrVal));
      MessageBoxW(owner_ != nullptr && IsWindow(owner_) ? owner_ : nullptr, message.c_str(), kName, MB_OK);
    }
    VariantClear(&text);
    return S_OK;
  }

 private:
  std::atomic<ULONG> references_{1};
  HWND owner_;
  const wchar_t* prefix_;
};

// One edit box of the bar and its sink's connection.
struct Edit {
  const wchar_t* tag;
  const wchar_t* caption;
  const wchar_t* prefix;
  IDispatch* control = nullptr;
  IConnectionPoint* point = nullptr;
  DWORD cookie = 0;
};

BOOL CALLBACK FindExcelWindow(HWND window, LPARAM found) {
  wchar_t name[16];
  if (GetClassNameW(window, name, 16) > 0 && lstrcmpW(name, L"XLMAIN") == 0) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

class AddIn final : public IDTExtensibility2 {
 public:
  AddIn() { ++objects; }
  ~AddIn() {
    LetGo(false);
    --objects;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IDTExtensibility2)) {
      *out = static_cast<IDTExtensibility2*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE OnConnection(IDispatch* application, ext_ConnectMode, IDispatch*, SAFEARRAY**) override {
    EnumThreadWindows(GetCurrentThreadId(), FindExcelWindow, reinterpret_cast<LPARAM>(&owner_));
    VARIANT result;
    IDispatch* bars = ObjectOf(Call(application, app_command_bars, DISPATCH_PROPERTYGET, &result), result);
    if (bars == nullptr) return E_FAIL;
    const HRESULT hr = Build(bars);
    bars->Release();
    return hr;
  }

  HRESULT STDMETHODCALLTYPE OnDisconnection(ext_DisconnectMode mode, SAFEARRAY**) override {
    LetGo(mode == ext_dm_UserClosed);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY**) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY**) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY**) override { return S_OK; }

 private:
  // Finds the bar and its edit boxes, making what is missing, and connects a sink to each box.
  HRESULT Build(IDispatch* bars) {
    VARIANT result;
    VARIANT name = Text(kBarName);
    bar_ = ObjectOf(Call(bars, bars_item, DISPATCH_PROPERTYGET, &result, {name}), result);
    if (bar_ == nullptr) {
      bar_ = ObjectOf(
          Call(bars, bars_add, DISPATCH_METHOD, &result, {name, Long(kBarFloating), Bool(false), Bool(false)}), result);
      if (bar_ != nullptr) Call(bar_, bar_visible, DISPATCH_PROPERTYPUT, nullptr, {Bool(true)});
    }
    VariantClear(&name);
    if (bar_ == nullptr) return E_FAIL;
    for (Edit& edit : edits_) {
      VARIANT tag = Text(edit.tag);
      edit.control = ObjectOf(Call(bar_, bar_find_control, DISPATCH_METHOD, &result,
                                   {Long(kControlEdit), Missing(), tag, Missing(), Missing()}),
                              result);
      VariantClear(&tag);
      if (edit.control == nullptr) edit.control = Make(edit);
      if (edit.control == nullptr) return E_FAIL;
      Connect(edit);
    }
    return S_OK;
  }

  IDispatch* Make(const Edit& edit) {
    VARIANT result;
    IDispatch* controls = ObjectOf(Call(bar_, bar_controls, DISPATCH_PROPERTYGET, &result), result);
    if (controls == nullptr) return nullptr;
    IDispatch* control = ObjectOf(Call(controls, controls_add, DISPATCH_METHOD, &result,
                                       {Long(kControlEdit), Missing(), Missing(), Missing(), Bool(false)}),
                                  result);
    controls->Release();
    if (control != nullptr) {
      PutText(control, control_caption, edit.caption);
      PutText(control, control_tag, edit.tag);
    }
    return control;
  }

  void Connect(Edit& edit) {
    IConnectionPointContainer* container = nullptr;
    if (FAILED(edit.control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
      return;
    }
    if (SUCCEEDED(container->FindConnectionPoint(kComboBoxEvents, &edit.point))) {
      EditSink* sink = new (std::nothrow) EditSink(owner_, edit.prefix);
      if (sink == nullptr || FAILED(edit.point->Advise(sink, &edit.cookie))) {
        edit.point->Release();
        edit.point = nullptr;
      }
      if (sink != nullptr) sink->Release();
    }
    container->Release();
  }

  // Lets every host object go; delete_bar: the user unloaded the add-in, so its bar goes too.
  void LetGo(bool delete_bar) {
    for (Edit& edit : edits_) {
      if (edit.point != nullptr) {
        edit.point->Unadvise(edit.cookie);
        edit.point->Release();
        edit.point = nullptr;
      }
      if (edit.control != nullptr) {
        edit.control->Release();
        edit.control = nullptr;
      }
    }
    if (bar_ != nullptr) {
      if (delete_bar) Call(bar_, bar_delete, DISPATCH_METHOD, nullptr);
      bar_->Release();
      bar_ = nullptr;
    }
  }

  std::atomic<ULONG> references_{1};
  HWND owner_ = nullptr;
  IDispatch* bar_ = nullptr;
  Edit edits_[2] = {{L"BARE_EDIT_1", L"Caption 1", L"OnChange 1. Value = "},
                    {L"BARE_EDIT_2", L"Caption 2", L"OnChange 2. Value = "}};
};

// The one factory, living as long as the library.
class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    AddIn* add_in = new (std::nothrow) AddIn;
    if (add_in == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = add_in->QueryInterface(iid, out);
    add_in->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      ++locks;
    } else {
      --locks;
    }
    return S_OK;
  }
};
Factory factory;

bool SetValue(HKEY root, const std::wstring& path, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG status = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool SetString(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  return SetValue(root, path, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

bool SetNumber(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value) {
  return SetValue(root, path, name, REG_DWORD, &value, sizeof value);
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    instance = module;
    DisableThreadLibraryCalls(module);
  }
  return TRUE;
}

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!IsEqualCLSID(clsid, kClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, out);
}

HRESULT WINAPI DllCanUnloadNow() { return objects == 0 && locks == 0 ? S_OK : S_FALSE; }

HRESULT WINAPI DllRegisterServer() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return E_FAIL;
  const std::wstring clsid_key = std::wstring(L"CLSID\\") + kClsidText;
  const bool written = SetString(HKEY_CLASSES_ROOT, clsid_key, nullptr, kName) &&
                       SetString(HKEY_CLASSES_ROOT, clsid_key + L"\\InprocServer32", nullptr, path) &&
                       SetString(HKEY_CLASSES_ROOT, clsid_key + L"\\InprocServer32", L"ThreadingModel", L"Apartment") &&
                       SetString(HKEY_CLASSES_ROOT, clsid_key + L"\\ProgID", nullptr, kProgId) &&
                       SetString(HKEY_CLASSES_ROOT, std::wstring(kProgId) + L"\\CLSID", nullptr, kClsidText) &&
                       SetString(HKEY_CURRENT_USER, kAddInKey, L"FriendlyName", kName) &&
                       SetString(HKEY_CURRENT_USER, kAddInKey, L"Description", L"") &&
                       SetNumber(HKEY_CURRENT_USER, kAddInKey, L"LoadBehavior", 3) &&
                       SetNumber(HKEY_CURRENT_USER, kAddInKey, L"CommandLineSafe", 0);
  return written ? S_OK : E_FAIL;
}

HRESULT WINAPI DllUnregisterServer() {
  RegDeleteTreeW(HKEY_CURRENT_USER, kAddInKey);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, kProgId);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + kClsidText).c_str());
  return S_OK;
}

}  // extern "C"
