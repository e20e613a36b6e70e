#include "office/com_addins.h"

#include "office/office_iids.h"

namespace office {

ComAddIn ComAddIn::Query(IUnknown* object) { return ComAddIn(HostObjectRef::Query(object, IID_COMAddIn)); }

ComAddIn ComAddIn::TryQuery(IUnknown* object) {
  return ComAddIn(com::Dispatch::TryFromUnknown(object, IID_COMAddIn));
}

ComAddIn ComAddIn::From(const com::Variant& value) { return ComAddIn(HostObjectRef::QueryAnswer(value, IID_COMAddIn)); }

void ComAddIn::SetObject(IDispatch* object) const { object_.Put(L"Object", com::Variant(object)); }

ComAddIns ComAddIns::OfApplication(const com::Dispatch& application) {
  // The collection's own IID is not part of the contract: it is used as the IDispatch it is.
  return ComAddIns(com::Dispatch::FromVariant(application.Get(L"COMAddIns"), IID_IDispatch));
}

ComAddIn ComAddIns::Item(const com::Variant& index) const { return ComAddIn::From(object_.Call(L"Item", index)); }

bool ComAddIns::Lists(const std::wstring& prog_id) const {
  const long count = Count();
  for (long i = 1; i <= count; ++i) {
    if (Item(i).ProgId() == prog_id) return true;
  }
  return false;
}

}  // namespace office
