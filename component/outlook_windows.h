// The Outlook windows the add-in follows: one wrapper per explorer and per inspector, each
// holding the window's interface and its Activate and Close connection, and the Explorers and
// Inspectors collections with their NewExplorer and NewInspector events.
#pragma once

#include <functional>
#include <memory>

#include "com/dispatch.h"
#include "com/variant.h"
#include "component/host_events.h"
#include "office/command_bars.h"

namespace vnt {

// An event wrapper of one Outlook window (an explorer or an inspector).
class TvntOutlookWindow {
 public:
  using Handler = std::function<void(TvntOutlookWindow& window)>;

  // Connects to the window's events (IID_ExplorerEvents or IID_InspectorEvents). Raises
  // com::Error when the window refuses the connection.
  TvntOutlookWindow(com::Dispatch window, const IID& events, Handler on_activate, Handler on_close);
  // Disconnects the events and releases the window.
  virtual ~TvntOutlookWindow();
  TvntOutlookWindow(const TvntOutlookWindow&) = delete;
  TvntOutlookWindow& operator=(const TvntOutlookWindow&) = delete;

  const com::Dispatch& dispatch() const noexcept { return window_; }
  // The window's command bars, taken as _CommandBars (none for an object without them).
  office::CommandBars CommandBars() const;

 private:
  void Dispatch(DISPID id);

  com::Dispatch window_;
  Handler on_activate_;
  Handler on_close_;
  std::unique_ptr<HostEventConnection> events_;
};

// The explorer wrapper: Activate and Close of one Outlook explorer.
class TvntExplorer : public TvntOutlookWindow {
 public:
  TvntExplorer(com::Dispatch explorer, Handler on_activate, Handler on_close);
};

// The inspector wrapper: Activate and Close of one Outlook inspector.
class TvntInspector : public TvntOutlookWindow {
 public:
  TvntInspector(com::Dispatch inspector, Handler on_activate, Handler on_close);
};

// Outlook's Explorers or Inspectors collection with its event announcing a new window.
class TvntOutlookWindows {
 public:
  using Handler = std::function<void(TvntOutlookWindows& sender, const com::Variant& window)>;

  // Connects to events (IID_ExplorersEvents or IID_InspectorsEvents), whose DISPID new_window
  // announces a window. Raises com::Error when the collection refuses the connection.
  TvntOutlookWindows(com::Dispatch collection, const IID& events, DISPID new_window, Handler on_new_window);
  TvntOutlookWindows(const TvntOutlookWindows&) = delete;
  TvntOutlookWindows& operator=(const TvntOutlookWindows&) = delete;

  const com::Dispatch& dispatch() const noexcept { return collection_; }

 private:
  com::Dispatch collection_;
  Handler on_new_window_;
  std::unique_ptr<HostEventConnection> events_;
};

}  // namespace vnt
