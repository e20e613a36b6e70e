// Outlook's windows as the code-driven add-in follows them: every explorer and inspector with
// its Close, and the Explorers and Inspectors collections announcing new ones, so that the
// add-in learns when the last window closes (Outlook then waits for its add-ins to let go of
// its objects before it shuts down).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <memory>
#include <vector>

#include "com/connection_point.h"
#include "com/dispatch.h"
#include "com/object.h"

namespace vrk {

class TOutlookWindows {
 public:
  using Handler = std::function<void()>;

  // Connects to outlook's Explorers and Inspectors and to the Close of every window they
  // list now. on_last_closed runs inside the Close of the last open window (no explorer and
  // no inspector left); it may free this object. Raises com::Error when Outlook refuses.
  TOutlookWindows(const com::Dispatch& outlook, Handler on_last_closed);
  // Ends every connection.
  ~TOutlookWindows();
  TOutlookWindows(const TOutlookWindows&) = delete;
  TOutlookWindows& operator=(const TOutlookWindows&) = delete;

  // The windows followed (open explorers and inspectors).
  size_t count() const noexcept { return windows_.size(); }

 private:
  class Connection;
  struct Window {
    com::Dispatch object;
    std::unique_ptr<Connection> close;
  };

  void Follow(const com::Variant& window, const IID& events);
  void Closed(IDispatch* window);

  Handler on_last_closed_;
  std::unique_ptr<Connection> explorers_;
  std::unique_ptr<Connection> inspectors_;
  std::vector<Window> windows_;
};

}  // namespace vrk
