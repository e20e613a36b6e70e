// The registration tests' code-driven add-ins. Each has its own factory settings; the test
// chooses with vntCdRegSelect which one the library's registration entry points handle, so
// that one registration writes the keys of one add-in only.
#include <windows.h>

#include "codedriven/vrkAddIn.h"
#include "com/server/module.h"
#include "vntCdRegTests.h"

namespace {

template <class Derived>
class CdRegAddIn : public vrk::TvrkAddInObject<Derived, ICdRegAddIn> {
  using Base = vrk::TvrkAddInObject<Derived, ICdRegAddIn>;

 public:
  using Base::Base;
};

class CdRegHosts : public CdRegAddIn<CdRegHosts> {
  using CdRegAddIn::CdRegAddIn;
};
class CdRegAlerts : public CdRegAddIn<CdRegAlerts> {
  using CdRegAddIn::CdRegAddIn;
};
class CdRegAutomation : public CdRegAddIn<CdRegAutomation> {
  using CdRegAddIn::CdRegAddIn;
};

constexpr office::TvntHostAppSet kExcel = office::HostSet(office::ohaExcel);

vrk::TvrkFactory& hosts = com::AddFactory<vrk::TvrkFactory>(
    com::ServerModule::Get(), vrk::AddInClass<CdRegHosts>(), CLSID_CdRegHosts,
    office::TvntHostAppSet(kExcel | office::HostSet(office::ohaOutlook) | office::HostSet(office::ohaMapPoint)),
    L"CdRegHosts", L"", 3, false, false);
vrk::TvrkFactory& alerts = com::AddFactory<vrk::TvrkFactory>(com::ServerModule::Get(), vrk::AddInClass<CdRegAlerts>(),
                                                             CLSID_CdRegAlerts, kExcel, L"CdRegAlerts", L"", 3, true,
                                                             false);
vrk::TvrkFactory& automation = com::AddFactory<vrk::TvrkFactory>(
    com::ServerModule::Get(), vrk::AddInClass<CdRegAutomation>(), CLSID_CdRegAutomation, kExcel, L"CdRegAutomation",
    L"", 3, false, true);

}  // namespace

// From now on the registration entry points handle only the add-in numbered index (0 hosts,
// 1 alerts, 2 automation); the others are served but not registered.
extern "C" void WINAPI vntCdRegSelect(int index) {
  vrk::TvrkFactory* const factories[] = {&hosts, &alerts, &automation};
  for (int i = 0; i < 3; ++i) factories[i]->set_internal(i != index);
}
