#include "component/host_application.h"

#include "office/office_iids.h"

namespace vnt {

TvntHostApplication::TvntHostApplication(office::TvntOfficeHostApp kind, com::Dispatch application)
    : kind_(kind), application_(std::move(application)) {
  const IID* events = nullptr;
  if (kind == office::ohaWord) events = &office::IID_WordApplicationEvents;
  if (kind == office::ohaOutlook) events = &office::IID_OutlookApplicationEvents;
  if (events != nullptr) {
    events_ = std::make_unique<HostEventConnection>(
        application_.get(), *events, [this](DISPID id, const DISPPARAMS& params) { Dispatch(id, params); });
  }
}

void TvntHostApplication::Dispatch(DISPID id, const DISPPARAMS& params) {
  if (kind_ == office::ohaWord && id == office::DISPID_WindowActivate) {
    // Copies: a handler may replace itself.
    if (WindowActivateHandler handler = OnWindowActivate) handler(*this, EventArgument(params, 0), EventArgument(params, 1));
  } else if (kind_ == office::ohaOutlook && id == office::DISPID_OptionsPagesAdd) {
    if (OptionsPagesAddHandler handler = OnOptionsPagesAdd) handler(*this, EventArgument(params, 0));
  }
}

TvntOutlookNameSpace::TvntOutlookNameSpace(com::Dispatch name_space, OptionsPagesAddHandler handler)
    : OnOptionsPagesAdd(std::move(handler)), name_space_(std::move(name_space)) {
  events_ = std::make_unique<HostEventConnection>(
      name_space_.get(), office::IID_OutlookNameSpaceEvents, [this](DISPID id, const DISPPARAMS& params) {
        if (id != office::DISPID_OptionsPagesAdd) return;
        if (OptionsPagesAddHandler current = OnOptionsPagesAdd) {
          current(*this, EventArgument(params, 0), EventArgument(params, 1));
        }
      });
}

}  // namespace vnt
