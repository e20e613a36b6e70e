#include "component/outlook_windows.h"

#include <algorithm>

#include "component/addin.h"
#include "component/command_bar.h"
#include "component/module.h"
#include "office/office_iids.h"

namespace vnt {

// ---- the wrappers ----

TvntOutlookWindow::TvntOutlookWindow(com::Dispatch window, const IID& events, Handler on_activate, Handler on_close)
    : window_(std::move(window)), on_activate_(std::move(on_activate)), on_close_(std::move(on_close)) {
  events_ = std::make_unique<HostEventConnection>(window_.get(), events,
                                                  [this](DISPID id, const DISPPARAMS&) { Dispatch(id); });
}

TvntOutlookWindow::~TvntOutlookWindow() = default;

office::CommandBars TvntOutlookWindow::CommandBars() const { return office::CommandBars::TryFrom(window_.Get(L"CommandBars")); }

void TvntOutlookWindow::Dispatch(DISPID id) {
  // The close handler may free this wrapper: it runs from a copy, and nothing of the wrapper
  // is touched once it returns.
  Handler handler;
  if (id == office::DISPID_Activate) handler = on_activate_;
  if (id == office::DISPID_Close) handler = on_close_;
  if (handler) handler(*this);
}

TvntExplorer::TvntExplorer(com::Dispatch explorer, Handler on_activate, Handler on_close)
    : TvntOutlookWindow(std::move(explorer), office::IID_ExplorerEvents, std::move(on_activate), std::move(on_close)) {}

TvntInspector::TvntInspector(com::Dispatch inspector, Handler on_activate, Handler on_close)
    : TvntOutlookWindow(std::move(inspector), office::IID_InspectorEvents, std::move(on_activate), std::move(on_close)) {}

TvntOutlookWindows::TvntOutlookWindows(com::Dispatch collection, const IID& events, DISPID new_window,
                                       Handler on_new_window)
    : collection_(std::move(collection)), on_new_window_(std::move(on_new_window)) {
  events_ = std::make_unique<HostEventConnection>(
      collection_.get(), events, [this, new_window](DISPID id, const DISPPARAMS& params) {
        if (id != new_window) return;
        if (Handler handler = on_new_window_) handler(*this, EventArgument(params, 0));
      });
}

// ---- the add-in object's handlers ----

namespace {

bool IsObject(const com::Variant& value) {
  const VARTYPE type = value.get().vt;
  return (type == VT_DISPATCH && value.get().pdispVal != nullptr) || (type == VT_UNKNOWN && value.get().punkVal != nullptr);
}

// Frees the wrapper when the list holds it and answers whether it did; any other is left alone.
template <class Wrapper>
bool FreeListed(std::vector<std::unique_ptr<Wrapper>>& list, const TvntOutlookWindow* wrapper) {
  const auto it = std::find_if(list.begin(), list.end(), [&](const auto& item) { return item.get() == wrapper; });
  if (it == list.end()) return false;
  // Out of the list first: freeing disconnects its events.
  std::unique_ptr<Wrapper> freed = std::move(*it);
  list.erase(it);
  return true;
}

}  // namespace

void TvntAddinBase::ConnectOutlookWindows(const com::Dispatch& outlook) {
  explorer_windows_.clear();
  inspector_windows_.clear();
  unfollowed_inspectors_.clear();
  outlook_explorers_ = std::make_unique<TvntOutlookWindows>(
      com::Dispatch::FromVariant(outlook.Get(L"Explorers"), IID_IDispatch), office::IID_ExplorersEvents,
      office::DISPID_NewExplorer, [this](TvntOutlookWindows& sender, const com::Variant& explorer) {
        ContainFailures([&] { NewExplorer(&sender, explorer); });
      });
  // ActiveExplorer and ActiveInspector are methods of Outlook's application.
  const com::Variant active_explorer = outlook.Call(L"ActiveExplorer");
  if (IsObject(active_explorer)) NewExplorer(nullptr, active_explorer);
  outlook_inspectors_ = std::make_unique<TvntOutlookWindows>(
      com::Dispatch::FromVariant(outlook.Get(L"Inspectors"), IID_IDispatch), office::IID_InspectorsEvents,
      office::DISPID_NewInspector,
      [this](TvntOutlookWindows& sender, const com::Variant& inspector) { NewInspector(&sender, inspector); });
  const com::Variant active_inspector = outlook.Call(L"ActiveInspector");
  if (IsObject(active_inspector)) NewInspector(nullptr, active_inspector);
}

void TvntAddinBase::NewExplorer(TvntOutlookWindows* sender, const com::Variant& explorer) {
  if (!IsObject(explorer)) return;
  explorer_windows_.push_back(std::make_unique<TvntExplorer>(
      com::Dispatch::FromVariant(explorer, IID_IDispatch),
      [this](TvntOutlookWindow& wrapper) { ContainFailures([&] { ExplorerActivate(&wrapper); }); },
      [this](TvntOutlookWindow& wrapper) { ContainFailures([&] { ExplorerClose(&wrapper); }); }));
  // An explorer the event announces is handled when it fires Activate.
  if (sender == nullptr) ExplorerActivate(explorer_windows_.back().get());
}

void TvntAddinBase::ExplorerActivate(TvntOutlookWindow* wrapper) {
  if (wrapper == nullptr || !module_) return;
  module_->CommandBars = wrapper->CommandBars();
  vnt::FollowWindowBars(*module_);
}

void TvntAddinBase::ExplorerClose(TvntOutlookWindow* wrapper) {
  if (!FreeListed(explorer_windows_, wrapper)) return;
  ReleaseOutlookWhenNoWindowIsLeft(false);
}

void TvntAddinBase::NewInspector(TvntOutlookWindows*, const com::Variant& inspector) noexcept {
  try {
    if (!IsObject(inspector)) return;
    const com::Dispatch window = com::Dispatch::FromVariant(inspector, IID_IDispatch);
    if (!IsObject(window.Get(L"CommandBars")) || !IsObject(window.Get(L"CurrentItem"))) {
      unfollowed_inspectors_.push_back(std::make_unique<TvntInspector>(
          window, nullptr, [this](TvntOutlookWindow& wrapper) {
            ContainFailures([&] {
              if (FreeListed(unfollowed_inspectors_, &wrapper)) ReleaseOutlookWhenNoWindowIsLeft(true);
            });
          }));
      return;
    }
    inspector_windows_.push_back(std::make_unique<TvntInspector>(
        window, [this](TvntOutlookWindow& wrapper) { ContainFailures([&] { InspectorActivate(&wrapper); }); },
        [this](TvntOutlookWindow& wrapper) { ContainFailures([&] { InspectorClose(&wrapper); }); }));
    InspectorActivate(inspector_windows_.back().get());
  } catch (const std::exception&) {
    // Not followed: an inspector whose bars or item cannot be read is left to itself.
  }
}

void TvntAddinBase::InspectorActivate(TvntOutlookWindow* wrapper) {
  // Nothing is built in item windows: look-ups search their bars until another window is
  // active.
  if (wrapper == nullptr || !module_) return;
  module_->CommandBars = wrapper->CommandBars();
}

void TvntAddinBase::InspectorClose(TvntOutlookWindow* wrapper) {
  if (!FreeListed(inspector_windows_, wrapper)) return;
  ReleaseOutlookWhenNoWindowIsLeft(true);
}

void TvntAddinBase::ReleaseOutlookWhenNoWindowIsLeft(bool inspector_closing) {
  if (!explorer_windows_.empty() || !inspector_windows_.empty() || !unfollowed_inspectors_.empty() ||
      !outlook_inspectors_) {
    return;
  }
  // Outlook still lists the closing window during its Close; an inspector whose bars or item
  // could not be read at all keeps Outlook open too, so Outlook's own count decides.
  const long inspectors = outlook_inspectors_->dispatch().Get(L"Count").ToLong();
  if (inspectors > (inspector_closing ? 1 : 0)) return;
  // The wrappers and collections go first (each ends its connection), then the module's objects.
  outlook_name_space_.reset();
  outlook_inspectors_.reset();
  outlook_explorers_.reset();
  if (module_) module_->ReleaseHostObjects();
}

}  // namespace vnt
