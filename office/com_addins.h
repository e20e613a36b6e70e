// Typed wrappers of the host's add-in records: COMAddIn (whose Object an add-in sets to itself)
// and the application's COMAddIns list. Late-bound like the command bar wrappers.
#pragma once

#include <windows.h>

#include <string>

#include "office/command_bars.h"

namespace office {

class ComAddIn : public HostObjectRef {
 public:
  ComAddIn() = default;
  // Raises com::Error (E_NOINTERFACE) when object is no COMAddIn.
  static ComAddIn Query(IUnknown* object);
  // Empty for a null object or one that is no COMAddIn.
  static ComAddIn TryQuery(IUnknown* object);
  static ComAddIn From(const com::Variant& value);

  std::wstring ProgId() const { return GetText(L"ProgId"); }
  std::wstring Description() const { return GetText(L"Description"); }
  bool Connect() const { return GetBool(L"Connect"); }
  // What the add-in exposes of itself; null clears it.
  void SetObject(IDispatch* object) const;

 private:
  explicit ComAddIn(com::Dispatch object) : HostObjectRef(std::move(object)) {}
};

// The application's COMAddIns.
class ComAddIns : public HostObjectRef {
 public:
  ComAddIns() = default;
  // The COMAddIns of a host application object (late-bound "COMAddIns").
  static ComAddIns OfApplication(const com::Dispatch& application);

  long Count() const { return GetLong(L"Count"); }
  // By 1-based index or by ProgID.
  ComAddIn Item(const com::Variant& index) const;
  // Whether an add-in with this ProgID is listed (exact comparison of each item's ProgId).
  bool Lists(const std::wstring& prog_id) const;

 private:
  explicit ComAddIns(com::Dispatch object) : HostObjectRef(std::move(object)) {}
};

}  // namespace office
