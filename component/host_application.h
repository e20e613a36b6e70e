// The typed application object of the host the add-in runs in, with the host's application
// events (Word's WindowActivate, Outlook's OptionsPagesAdd), and Outlook's MAPI namespace with
// its OptionsPagesAdd.
#pragma once

#include <functional>
#include <memory>

#include "com/dispatch.h"
#include "com/variant.h"
#include "component/host_events.h"
#include "office/hosts.h"

namespace vnt {

class TvntHostApplication {
 public:
  using WindowActivateHandler =
      std::function<void(TvntHostApplication& sender, const com::Variant& document, const com::Variant& window)>;
  using OptionsPagesAddHandler = std::function<void(TvntHostApplication& sender, const com::Variant& pages)>;

  // application: the host's application interface of kind. Word and Outlook connect their
  // application events at once; raises com::Error when the host refuses the connection.
  TvntHostApplication(office::TvntOfficeHostApp kind, com::Dispatch application);
  TvntHostApplication(const TvntHostApplication&) = delete;
  TvntHostApplication& operator=(const TvntHostApplication&) = delete;

  office::TvntOfficeHostApp kind() const noexcept { return kind_; }
  const com::Dispatch& dispatch() const noexcept { return application_; }

  // Word: a window was activated (document and window, Nothing when none).
  WindowActivateHandler OnWindowActivate;
  // Outlook: the options dialog asks for property pages.
  OptionsPagesAddHandler OnOptionsPagesAdd;

 private:
  void Dispatch(DISPID id, const DISPPARAMS& params);

  office::TvntOfficeHostApp kind_;
  com::Dispatch application_;
  std::unique_ptr<HostEventConnection> events_;
};

// Outlook's "MAPI" namespace with its OptionsPagesAdd (a folder's properties dialog).
class TvntOutlookNameSpace {
 public:
  using OptionsPagesAddHandler =
      std::function<void(TvntOutlookNameSpace& sender, const com::Variant& pages, const com::Variant& folder)>;

  // Raises com::Error when the namespace refuses the connection.
  TvntOutlookNameSpace(com::Dispatch name_space, OptionsPagesAddHandler handler);
  TvntOutlookNameSpace(const TvntOutlookNameSpace&) = delete;
  TvntOutlookNameSpace& operator=(const TvntOutlookNameSpace&) = delete;

  const com::Dispatch& dispatch() const noexcept { return name_space_; }
  OptionsPagesAddHandler OnOptionsPagesAdd;

 private:
  com::Dispatch name_space_;
  std::unique_ptr<HostEventConnection> events_;
};

}  // namespace vnt
